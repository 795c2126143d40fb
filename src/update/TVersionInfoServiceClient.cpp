/*
 * Turns a version question into one SOAP request, has the shared transport carry it and unwraps
 * the text of the answer; an error thrown by either step passes on to the caller.
 */
#include "update/TVersionInfoServiceClient.h"

#include "update/SoapMessage.h"
#include "update/TSoapHttpTransport.h"

namespace {
constexpr char Operation[] = "GetVersionInfo";
}

TVersionInfoServiceClient::TVersionInfoServiceClient(std::shared_ptr<TSoapHttpTransport> transport,
                                                     const QString& serviceNamespace)
    : FTransport(std::move(transport)), FNamespace(serviceNamespace) {}

QString TVersionInfoServiceClient::GetVersionInfo(const QString& ProductName) {
    const QString operation = QLatin1StringView(Operation);
    const QByteArray envelope =
        SoapMessage::Request(FNamespace, operation, {{QStringLiteral("ProductName"), ProductName}});
    // The action is the two texts joined as they stand, so a separator between them comes only
    // from the end of the namespace.
    return SoapMessage::ResultText(FTransport->Execute(FNamespace + operation, envelope));
}
