// catalogue-server: a small catalogue service for the tests and the demo.
//
//   catalogue-server --data DIR [--port N] [--api-key KEY] [--tls-cert PEM --tls-key PEM] [--rate MIB_PER_S]
//
// --rate sends package bodies no faster than that, like a real network (the demo uses it).
//
// DIR holds catalogue.json ({"apps": [{id, name, bundle_name, main_ability, versions: [...]}]})
// and the package files as packages/<version id>/<file name>. Versions are published with the
// packages' SHA-256 (unless catalogue.json gives its own "sha256"), and the packages are served
// with a strong ETag (from their content) and Last-Modified, honouring If-Range. It listens on 127.0.0.1 (port 0:
// any free port) and prints "LISTENING <port>" once ready.
//
// Fault switches for tests, set over HTTP (never protected by the key):
//   GET /_control/fault?path=P[&method=M][&times=N]&<action>...   applies to paths starting with P
//     status=N [body=TEXT] [content_type=T]   a fixed answer
//     redirect=URL [status=302]               a redirect
//     stall=head|body                         stop before the headers, or after them
//     slow_ms=N                               send the body in 1 KiB pieces, N ms apart
//     cut_after=N                             close the connection after N body bytes
//     ignore_range=1 | range_star=1 | range_shift=N | no_length=1
//     no_validators=1 | weak_etag=1             packages without ETag/Last-Modified, or a weak ETag only
//     corrupt_at=N                            the body's byte at file offset N arrives changed
//     endless=1                               the body (a blank when empty) repeated without end, no length
//     length=N                                announce Content-Length N, whatever the body is
//   GET /_control/replace?version=V&kind=hap  re-publish a package: other bytes, same size
//   GET /_control/wrong_sha256?version=V&kind=hap   publish a checksum the package does not have
//   GET /_control/publish?app=ID[&version=NAME][&description=TEXT][&bytes=N]
//                                             a new version of the app, first of page 1, with the
//                                             next version code and new packages (kept in memory;
//                                             the packages go into DIR/packages/)
//   GET /_control/reset                       drop all faults and the request log
//   GET /_control/requests                    the requests seen, as JSON
#include "catalogue.h"
#include "server.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <cstdio>
#include <optional>

// Reads the options, loads the catalogue and serves until the process ends. Exit code 2 means
// unusable input files, 1 that the port could not be opened.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString data;
    QString key;
    QString cert_path;
    QString key_path;
    quint16 port = 0;
    double rate = 0;
    const QStringList args = QCoreApplication::arguments();
    // Options come in pairs: an unknown one is skipped with its value, and a lone last argument is
    // ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--data") data = args[i + 1];
        else if (args[i] == u"--port") port = static_cast<quint16>(args[i + 1].toUInt());
        else if (args[i] == u"--api-key") key = args[i + 1];
        else if (args[i] == u"--tls-cert") cert_path = args[i + 1];
        else if (args[i] == u"--tls-key") key_path = args[i + 1];
        else if (args[i] == u"--rate") rate = args[i + 1].toDouble();
    }
    std::optional<QSslConfiguration> tls;
    // The certificate path alone decides on TLS; a key without it has no effect.
    if (!cert_path.isEmpty()) {
        QFile cert_file(cert_path);
        QFile key_file(key_path);
        if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "catalogue-server: cannot read the TLS certificate or key\n");
            return 2;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(cert_file.readAll(), QSsl::Pem));
        // The key is read as RSA in PEM form; other key types do not load here.
        config.setPrivateKey(QSslKey(key_file.readAll(), QSsl::Rsa, QSsl::Pem));
        // Clients are not asked for a certificate of their own.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls = config;
    }
    Catalogue catalogue(data);
    // Tested before load(), because an empty directory name would mean the current directory.
    if (data.isEmpty() || !catalogue.load()) {
        std::fprintf(stderr, "catalogue-server: cannot read %s/catalogue.json\n", qPrintable(data));
        return 2;
    }
    Server server(std::move(catalogue), key, tls);
    server.set_rate(rate);
    if (!server.listen(port)) {
        std::fprintf(stderr, "catalogue-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("LISTENING %u\n", server.port());
    // When stdout is a pipe the line would stay in the buffer, and a parent waiting for the port
    // would never see it.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
