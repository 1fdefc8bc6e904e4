// Draws the program's own pictures at build time: the start page's "icon.png", the splash
// screen and the main window's menu pictures, and writes the resource list that compiles the splash
// and the window icon in.
//
//   make_app_images <start page folder> <resource folder>

#include <cstdio>
#include <cstring>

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
    // The width is split into sevenths: six blocks, each 0.9 of a seventh wide, start half a
    // seventh in. With the icon's 56-wide area a seventh is 8, so the first block runs from 4 to
    // 11.2 past the left edge and the last ends at 51.2.
    p.setPen(Qt::NoPen);
    const double w = r.width() / 7;
    const double heights[] = {0.45, 0.75, 0.55, 0.95, 0.6, 0.35};
    for (int i = 0; i < 6; ++i) {
        // Block heights are shares of 85% of the area and stand on a ground strip of 10%, so even
        // the tallest stays inside. For the icon's 52-high area that block is 52 * 0.85 * 0.95,
        // about 42 high.
        const double h = r.height() * 0.85 * heights[i];
        p.setBrush(QColor::fromHsv(200 + i * 8, 140, 150 + i * 15));
        p.drawRect(QRectF(r.left() + w * (i + 0.5), r.bottom() - r.height() * 0.1 - h, w * 0.9, h));
    }
    p.setBrush(QColor(90, 160, 90));
    // The strip takes the same tenth of the height that the blocks were lifted by; change both
    // together or the blocks float or sink.
    p.drawRect(QRectF(r.left(), r.bottom() - r.height() * 0.1, r.width(), r.height() * 0.1));
}

// Reports a failed write with its path on stderr; main turns the false into exit code 1, which
// lets a build stop there.
bool Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make_app_images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The menu and toolbar pictures of the main window: a rounded tile in the command's colour
// with its letter, under the resource path the window's form names.
struct MenuIcon {
    // Starts with a slash, which main cuts off when it builds the picture's file name from the
    // prefix.
    const char* prefix;
    const char* file;
    int size;
    // Laid out as 0xAARRGGBB; the leading ff makes the tile opaque.
    QRgb colour;
    // One or two Latin-1 characters; the length picks the font size in MenuIconImage.
    const char* letter;
};

// Prefix and file together give both the resource path and the file name on disk, so the pair has
// to be unique: a repeated pair would overwrite the earlier picture.
const MenuIcon kMenuIcons[] = {
    {"/Icons/FileMenu", "file_new_16.png", 16, 0xff4a90d9, "N"},
    {"/Icons/FileMenu", "file_open_16.png", 16, 0xffd9a441, "O"},
    {"/Icons/FileMenu", "file_close_16.png", 16, 0xff8a8f99, "C"},
    {"/Icons/EditMenu", "delete_16.png", 16, 0xffc8463c, "X"},
    {"/Icons/ViewMenu", "regenerateModel_16.png", 16, 0xff4aa35a, "R"},
    {"/Icons/HelpMenu", "help_16.png", 16, 0xff3c7dc8, "?"},
    {"/Icons/MainMenu", "data_sources_32.png", 32, 0xff5b8dd6, "D"},
    {"/Icons/MainMenu", "inspector_32.png", 32, 0xff6a9f6a, "P"},
    {"/Icons/MainMenu", "model_explorer_32.png", 32, 0xffc08a3e, "M"},
    {"/Icons/MainMenu", "proposals_32.png", 32, 0xff9a6ac0, "Pr"},
    {"/Icons/MainMenu", "theme_32.png", 32, 0xffd06a8a, "T"},
    {"/Icons/MainMenu", "style_palette_32.png", 32, 0xff3eaab0, "S"},
    {"/Icons/MainMenu", "style_rules_32.png", 32, 0xff7f8f3e, "SR"},
    {"/Icons/MainMenu", "visual_effects_32.png", 32, 0xffb0a03e, "V"},
    {"/resources", "camera.png", 16, 0xff6b7280, "C"},
    {"/resources", "fileclose.png", 16, 0xffa0443c, "E"},
    {"/resources", "editclear.png", 16, 0xff4f8fa0, "T"},
    {"/resources", "scripting.png", 16, 0xff6f6fb0, "J"},
    {"/resources", "log_16.png", 16, 0xff7a7a7a, "L"},
};

QImage MenuIconImage(const MenuIcon& icon) {
    QImage image(icon.size, icon.size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the corners outside the rounded tile have to be
    // cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(icon.colour));
    const qreal s = icon.size;
    // The half-pixel inset keeps the smoothed edge inside the image: a 16-pixel tile spans 0.5 to
    // 15.5 with a corner radius of about 2.7.
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 6, s / 6);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Two letters need a smaller font to fit side by side. At 32 pixels, "D" gets int(20.8) = 20
    // and "Pr" gets int(14.4) = 14.
    font.setPixelSize(int(s * (std::strlen(icon.letter) > 1 ? 0.45 : 0.65)));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString::fromLatin1(icon.letter));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing text into an image needs Qt's font system, hence an application object. It also
    // takes Qt's own options, such as -platform, out of argc and argv, so the count below sees
    // just the two folders.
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
        // The inner scope ends the painter before the image is saved; the other pictures here do
        // the same.
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(40, 44, 52));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, 64, 64), 10, 10);
        DrawMark(p, QRectF(4, 8, 56, 52));
    }

    // This format has no alpha and needs no clearing, as the gradient covers the whole picture.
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
        // The title's box reaches x = 284, past the mark's left edge at 250, so the text is drawn
        // after the mark to lie on top of it.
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

    // The first failed save ends the run, and pictures already written stay. The icon goes out
    // twice: loose for the start page and among the resources for compiling in.
    if (!Save(icon, page + "/icon.png") || !Save(icon, resources + "/icon.png") ||
        !Save(splash, resources + "/splash_screen.png") ||
        !Save(about, resources + "/about_box_image.png"))
        return 1;
    QByteArray menuEntries;
    // QImage::save does not create folders, so this one has to exist before the loop.
    QDir().mkpath(resources + "/menu");
    // Inside the loop, icon is the table entry and hides the 64-pixel image of the same name.
    for (const MenuIcon& icon : kMenuIcons) {
        // Flattens the prefix into the file name, so that equal file names under different
        // prefixes do not collide: "/Icons/HelpMenu" with "help_16.png" becomes
        // "menu/Icons_HelpMenu_help_16.png".
        const QString file =
            QStringLiteral("menu/") +
            QString::fromLatin1(icon.prefix).mid(1).replace(QLatin1Char('/'), QLatin1Char('_')) +
            QLatin1Char('_') + QString::fromLatin1(icon.file);
        if (!Save(MenuIconImage(icon), resources + "/" + file))
            return 1;
        // The alias hides the flattened name: the program loads ":/Icons/HelpMenu/help_16.png",
        // whatever the file is called on disk.
        menuEntries += QByteArray("<qresource prefix=\"") + icon.prefix + "\"><file alias=\"" +
                       icon.file + "\">" + file.toUtf8() + "</file></qresource>\n";
    }
    // Opened once the pictures it names are saved, so a failed save returns before the list is
    // touched. Its file paths are relative to the list's own folder.
    QFile list(resources + "/stratavo.qrc");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    // The prefix and file name form the path used at run time; AtriumApp::GetSplashImage loads
    // ":/Branding/splash_screen.png".
    list.write("<RCC>\n"
               "<qresource prefix=\"/Branding\"><file>splash_screen.png</file>"
               "<file>about_box_image.png</file></qresource>\n"
               "<qresource prefix=\"/Icons/DesktopIcons\"><file>icon.png</file></qresource>\n");
    list.write(menuEntries);
    list.write("</RCC>\n");
    return 0;
}
