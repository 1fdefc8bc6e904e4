// Draws the twelve pictures of the document view's busy indicator: a ring of twelve dots whose
// bright dot moves on by one place per picture, with a fading tail behind it. Run at build time;
// the view loads the pictures from the program's resource folder by these names.
//
// Usage: make_progress_frames <output folder>

#include <cmath>
#include <cstdio>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

namespace {

constexpr int kFrames = 12;
constexpr int kSide = 64;

QImage Frame(int frame) {
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const double centre = kSide / 2.0;
    const double radius = kSide * 0.36;
    const double dot = kSide * 0.085;
    for (int i = 0; i < kFrames; ++i) {
        // Steps behind the bright dot, clockwise from the top.
        const int behind = (frame - i + kFrames) % kFrames;
        const int alpha = behind < 6 ? 255 - behind * 35 : 60;
        const double angle = 2.0 * M_PI * i / kFrames;
        const QPointF at(centre + radius * std::sin(angle), centre - radius * std::cos(angle));
        painter.setBrush(QColor(40, 110, 200, alpha));
        painter.drawEllipse(at, dot, dot);
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_progress_frames <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_progress_frames: cannot make %s\n", argv[1]);
        return 1;
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        const QString name = QStringLiteral("%1/animatedProgress_f%2.png")
                                 .arg(folder)
                                 .arg(frame + 1, 2, 10, QLatin1Char('0'));
        if (!Frame(frame).save(name, "PNG")) {
            std::fprintf(stderr, "make_progress_frames: cannot write %s\n",
                         name.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
