// The version service's answers: SOAP results and faults, the service description's address,
// and the version text compared with our own.
#include "FuzzTargets.h"
#include "update/SoapMessage.h"
#include "update/VersionInfo.h"
#include "update/WsdlAddress.h"

#include <QUrl>

int FuzzVersionAnswer(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)SoapMessage::FaultText(answer);
        const QString result = SoapMessage::ResultText(answer);
        (void)IsNewerVersion(QStringLiteral("1.0.1.27"), result);
    } catch (const std::exception&) {
    }
    try {
        (void)WsdlAddress(answer, QUrl(QStringLiteral("http://service.example/VersionInfo.asmx?WSDL")),
                          QStringLiteral("VersionInfo"), QStringLiteral("VersionInfoSoap"));
    } catch (const std::exception&) {
    }
    return 0;
}
