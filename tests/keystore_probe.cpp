// A second process for the credential-store tests: `keystore_probe read SERVICE` prints the
// stored key; `keystore_probe write SERVICE KEY` stores one.
#include "settings/key_store.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) return 2;
    const quillfern::KeyStore store(args.at(2));
    if (args.at(1) == u"read") {
        const auto result = store.read();
        if (!result.ok) return 1;
        std::printf("%s", qPrintable(result.key));
        return 0;
    }
    if (args.at(1) == u"write" && args.size() == 4) return store.write(args.at(3)).ok ? 0 : 1;
    return 2;
}
