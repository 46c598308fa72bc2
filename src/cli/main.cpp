// quillfern-cli: the program's jobs without a window, for scripts and pipelines. Links the core
// layer only (QtCore, QtNetwork), so it runs where no display is.
#include "common/resource_dir.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTextStream>

namespace {

// Two lines: the version, then the resource folder found by the same rule as the window program.
int print_version() {
    const quillfern::ResourceLocation resources = quillfern::resource_location(QCoreApplication::applicationDirPath());
    QTextStream out(stdout);
    out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n'
        << "resources: " << QDir::toNativeSeparators(resources.dir) << " ("
        << (resources.packaged ? "packaged" : "build tree") << ")\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillfern-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Installs HarmonyOS app builds from a catalogue service on a USB device, without a window."));
    parser.addHelpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and the resource folder in use."));
    parser.addOption(version);
    parser.process(app);  // --help, and unknown options, end the program here

    if (parser.isSet(version)) return print_version();
    parser.showHelp(1);  // nothing asked for
}
