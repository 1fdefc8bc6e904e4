// Draws the program's own pictures at build time: the start page's "icon.png" and the splash
// screen, and writes the resource list that compiles the splash and the window icon in.
//
//   make_app_images <start page folder> <resource folder>

#include <cstdio>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace {

// A skyline of blocks over a ground line: the program's mark.
void DrawMark(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    const double w = r.width() / 7;
    const double heights[] = {0.45, 0.75, 0.55, 0.95, 0.6, 0.35};
    for (int i = 0; i < 6; ++i) {
        const double h = r.height() * 0.85 * heights[i];
        p.setBrush(QColor::fromHsv(200 + i * 8, 140, 150 + i * 15));
        p.drawRect(QRectF(r.left() + w * (i + 0.5), r.bottom() - r.height() * 0.1 - h, w * 0.9, h));
    }
    p.setBrush(QColor(90, 160, 90));
    p.drawRect(QRectF(r.left(), r.bottom() - r.height() * 0.1, r.width(), r.height() * 0.1));
}

bool Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make_app_images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_app_images <start page folder> <resource folder>\n");
        return 2;
    }
    const QString page = QString::fromLocal8Bit(argv[1]);
    const QString resources = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(page);
    QDir().mkpath(resources);

    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(40, 44, 52));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, 64, 64), 10, 10);
        DrawMark(p, QRectF(4, 8, 56, 52));
    }

    QImage splash(480, 280, QImage::Format_RGB32);
    {
        QPainter p(&splash);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 280);
        sky.setColorAt(0, QColor(235, 240, 248));
        sky.setColorAt(1, QColor(190, 205, 225));
        p.fillRect(splash.rect(), sky);
        DrawMark(p, QRectF(250, 90, 220, 190));
        p.setPen(QColor(30, 40, 60));
        QFont title(QStringLiteral("DejaVu Sans"), 30);
        p.setFont(title);
        p.drawText(QRectF(24, 150, 260, 50), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Stratavo"));
        QFont year(QStringLiteral("DejaVu Sans"), 14);
        p.setFont(year);
        p.drawText(QRectF(26, 200, 260, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("2012"));
    }

    // The about box's banner: the mark on a band of the splash screen's sky.
    QImage about(500, 120, QImage::Format_RGB32);
    {
        QPainter p(&about);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 120);
        sky.setColorAt(0, QColor(235, 240, 248));
        sky.setColorAt(1, QColor(190, 205, 225));
        p.fillRect(about.rect(), sky);
        DrawMark(p, QRectF(360, 20, 120, 100));
        p.setPen(QColor(30, 40, 60));
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        p.drawText(QRectF(20, 30, 320, 60), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Stratavo 2012"));
    }

    if (!Save(icon, page + "/icon.png") || !Save(icon, resources + "/icon.png") ||
        !Save(splash, resources + "/splash_screen.png") ||
        !Save(about, resources + "/about_box_image.png"))
        return 1;
    QFile list(resources + "/stratavo.qrc");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    list.write("<RCC>\n"
               "<qresource prefix=\"/Branding\"><file>splash_screen.png</file>"
               "<file>about_box_image.png</file></qresource>\n"
               "<qresource prefix=\"/Icons/DesktopIcons\"><file>icon.png</file></qresource>\n"
               "</RCC>\n");
    return 0;
}
