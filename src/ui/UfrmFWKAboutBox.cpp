/*
 * Places the about box's labels and button at fixed pixel positions, without layouts. The labels
 * are left empty for the dialog's user to fill.
 */
#include "ui/UfrmFWKAboutBox.h"

#include "ui/FormStyle.h"

#include <QLabel>
#include <QPushButton>

namespace {

// place is relative to parent, as left, top, width and height; parent also owns the label.
QLabel* FixedLabel(const char* name, QWidget* parent, const QRect& place, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

} // namespace

TfrmFWKAboutBox::TfrmFWKAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmFWKAboutBox"));
    setWindowTitle(tr("About"));
    SetFixedForm(this, 279, 314);

    imgLogo = FixedLabel("imgLogo", this, QRect(98, 8, 81, 81), Qt::AlignCenter);
    lblProductName =
        FixedLabel("lblProductName", this, QRect(8, 92, 261, 25), Qt::AlignHCenter | Qt::AlignTop);
    // Starts from the dialog's font, so whatever is not replaced below stays the same as in the
    // other labels.
    QFont title = font();
    title.setFamily(FormFont().family());
    title.setPixelSize(15);
    title.setBold(true);
    lblProductName->setFont(title);
    // The name's label reaches from 92 to 117, so this one overlaps it by 8 pixels; both keep
    // their text at the top.
    lblVersion = FixedLabel("lblVersion", this, QRect(8, 109, 261, 17), Qt::AlignHCenter | Qt::AlignTop);
    lblCopyright = FixedLabel("lblCopyright", this, QRect(8, 139, 261, 17), Qt::AlignHCenter | Qt::AlignTop);
    lblGeneralString =
        FixedLabel("lblGeneralString", this, QRect(8, 184, 261, 65), Qt::AlignLeft | Qt::AlignTop);
    lblGeneralString->setWordWrap(true);
    // Markup in the text is shown literally.
    lblGeneralString->setTextFormat(Qt::PlainText);

    Button1 = new QPushButton(tr("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(98, 277, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}
