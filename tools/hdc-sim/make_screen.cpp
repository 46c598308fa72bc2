// make-sim-screen FILE: the simulated device's screen as snapshot_display hands it over, a
// 1260 x 2720 JPEG (the device lab's size), drawn without fonts so it needs no display.
#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make-sim-screen FILE\n", stderr);
        return 2;
    }
    QImage screen(1260, 2720, QImage::Format_RGB32);
    QPainter painter(&screen);
    QLinearGradient background(0, 0, 0, screen.height());
    background.setColorAt(0, QColor(0x1B, 0x26, 0x3B));
    background.setColorAt(1, QColor(0x0F, 0x14, 0x19));
    painter.fillRect(screen.rect(), background);
    painter.fillRect(QRect(0, 0, 1260, 110), QColor(0x0B, 0x0F, 0x14));  // status bar
    const QColor tiles[] = {QColor(0x4C, 0x8B, 0xF5), QColor(0x34, 0xC7, 0x59), QColor(0xFF, 0x9F, 0x0A), QColor(0xFF, 0x45, 0x3A)};
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(tiles[i % 4]);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRect(90 + (i % 4) * 280, 300 + (i / 4) * 300, 240, 240), 48, 48);
    }
    painter.fillRect(QRect(430, 2620, 400, 16), QColor(0xE6, 0xE6, 0xE6));  // the home bar
    painter.end();
    return screen.save(QString::fromLocal8Bit(argv[1]), "JPEG", 80) ? 0 : 1;
}
