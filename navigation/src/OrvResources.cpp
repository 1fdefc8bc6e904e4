/*
 * Serves cursors, translated strings and texture images by numeric id from the application's Qt
 * resources under ":/Orbitra". The constructor loads the cursor table and the string catalogue
 * once, and later cursor and string lookups draw on them, while textures are read afresh on each
 * request. Ids that match nothing lead to a fallback or an empty result.
 */
#include "svnavui/OrvResources.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <QTranslator>
#include <QVariant>

#include "svcore/runtime/Log.h"
#include "svnavui/Core/runtime/ResourceTables.h"

namespace orv {

namespace {

// The rich-tooltip keys of the navigation-bar string ids 95-102.
constexpr const char* kTooltipKeys[] = {"#FACETRON",       "#FULLNAVWHEEL",     "#MINIFULLNAVWHEEL",
                                        "#MINIVIEWOBJECT", "#MINITOURBUILDING", "#VIEWOBJECT",
                                        "#TOURBUILDING",   "#2DWHEEL"};

} // namespace

OrvResources::OrvResources() : m_translator(new QTranslator) {
    LoadCursors();
    m_translator->load(QStringLiteral(":/Orbitra/Strings/Orbitra.qm"));
    // Dialog and menu texts are translated through the application; the interface is English
    // only, so this catalogue exists for no locale yet and the load simply finds nothing.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Parented to the application, because an installed translator has to live as long as the
        // application uses it, which may be longer than this object.
        auto* dialogs = new QTranslator(app);
        if (dialogs->load(QStringLiteral(":/Orbitra/Strings/OrvOrbitra.qm")))
            QCoreApplication::installTranslator(dialogs);
    }
}

OrvResources::~OrvResources() = default;

void OrvResources::LoadCursors() {
    // Entry 0 is the invisible cursor and has no picture, so the loop starts at 1.
    m_cursors[0] = QCursor(Qt::BlankCursor);
    for (unsigned id = 1; id < Orbitra::kCursorCount; ++id) {
        const QPixmap pixmap(QStringLiteral(":/Orbitra/Cursors/") +
                             QString::fromLatin1(Orbitra::CursorName(id)) + QStringLiteral(".png"));
        // A missing picture leaves the default-constructed QCursor in place, which is the ordinary
        // arrow.
        if (pixmap.isNull())
            continue;
        const int* hot = Orbitra::CursorHotspot(id);
        m_cursors[id] = QCursor(pixmap, hot[0], hot[1]);
    }
}

QCursor OrvResources::Cursor(Orbitra::CursorID id) const {
    if (id >= 0 && id < static_cast<int>(m_cursors.size()))
        return m_cursors[static_cast<size_t>(id)];
    return QCursor(Qt::ArrowCursor);
}

// Goes through the "cursor" property, so the caller needs only a QObject pointer. The result tells
// whether the id was accepted, not whether the object reacted to the property.
bool OrvResources::SetCursorIcon(QObject* widget, Orbitra::CursorID id) {
    if (!widget)
        return false;
    if (id >= 0 && id < static_cast<int>(m_cursors.size())) {
        widget->setProperty("cursor", QVariant::fromValue(m_cursors[static_cast<size_t>(id)]));
        return true;
    }
    // Reached only for ids outside the table. The arrow id is still honoured here; other ids leave
    // the widget's cursor as it was.
    if (id == Orbitra::kArrowCursor) {
        widget->setProperty("cursor", QVariant::fromValue(QCursor(Qt::ArrowCursor)));
        return true;
    }
    return false;
}

// For the tooltip ids the result is the key itself, not the tooltip's text. Id 97 picks
// "#MINIFULLNAVWHEEL" and looks up "MINIFULLNAVWHEEL:TEXT"; if that has a translation,
// "#MINIFULLNAVWHEEL" is returned.
std::wstring OrvResources::LoadStringResource(int id) {
    if (id >= 95 && id <= 102) {
        const char* key = kTooltipKeys[id - 95];
        const QByteArray source = QByteArray(key + 1) + ":TEXT";
        // The application's translators: a rich tooltip exists only while one is installed.
        const QString text = QCoreApplication::translate("OrbitraTooltips", source.constData());
        // translate() hands back its source text when it finds nothing, so equality means there is
        // no rich tooltip and the plain string is used below.
        if (text != QString::fromLatin1(source))
            return QString::fromLatin1(key).toStdWString();
    }
    const char* key = id >= 0 ? Orbitra::StringResourceName(static_cast<unsigned>(id)) : nullptr;
    if (!key || m_translator->isEmpty())
        return std::wstring();
    // The private catalogue goes first. The application's translators are the second choice, and
    // they yield the key itself if they do not know it either.
    QString text = m_translator->translate("Orbitra", key);
    if (text.isEmpty())
        text = QCoreApplication::translate("Orbitra", key);
    return text.toStdWString();
}

QList<QImage> OrvResources::AcquireImages(Orbitra::TextureID id) {
    QList<QImage> images;
    const char* name = id >= 0 ? Orbitra::TextureName(static_cast<unsigned>(id)) : nullptr;
    if (!name)
        return images;
    QString path = QStringLiteral(":/Orbitra/Textures/") + QString::fromLatin1(name);
    // A trailing '@' is a marker for a chain of smaller copies, not part of the file name. A first
    // image 32 wide is followed by the files ending in _16, _8, _4, _2 and _1, up to the first one
    // missing.
    const bool chain = path.endsWith('@');
    if (chain)
        path.chop(1);
    const QImage first(path + QStringLiteral(".png"));
    if (first.isNull()) {
        ORV_LOG_DEBUG(
            "OrvResources::AcquireImages : FAILED to load image = " << path.toStdWString());
        return images;
    }
    images.append(first);
    if (!chain)
        return images;
    // The smaller copies follow while they exist, each half the width of the one before.
    for (int w = first.width(); w >= 2; w /= 2) {
        const QImage smaller(path + QStringLiteral("_") + QString::number(w / 2) +
                             QStringLiteral(".png"));
        if (smaller.isNull())
            break;
        images.append(smaller);
        if (w < 4)
            break;
    }
    return images;
}

} // namespace orv
