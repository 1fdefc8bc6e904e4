/*
 * Keeps fixed and translated texts that several parts of the program share, and hands them out by
 * const reference. They all live in a single object that is built once, normally when the library
 * is loaded, and does not change afterwards. The static accessors only pick a member of it, so
 * calling one costs no new string. A new text needs a member in the struct and an accessor.
 */
#include "svframework/SharedTexts.h"

#include <QCoreApplication>

namespace orv {

namespace {

struct Texts {
    // The %1 is left open for a colour, to be filled in with QString::arg: "#ffff00" gives
    // background-color:#ffff00. The text must be closed with highlightSpanEnd.
    QString highlightSpanStart = QStringLiteral("<span style=\"background-color:%1;\">");
    QString highlightSpanEnd = QStringLiteral("</span>");
    QStringList crashReportKeys = {QStringLiteral("Fallo/Vindrel"),
                                   QStringLiteral("Fallo/SessionStartCount"),
                                   QStringLiteral("Fallo/SessionCleanCloseCount"),
                                   QStringLiteral("Fallo/CrashCount"),
                                   QStringLiteral("Fallo/Uptime"),
                                   QStringLiteral("Fallo/CalUptime")};
    // Every item has a border from the start, only transparent, so that checking one changes the
    // border's colour and not the item's size. The palette() colours follow the widget's palette,
    // while the gradient's last stop is fixed.
    QString menuStyleSheet = QStringLiteral(
        "QMenu::item { border: 1px solid transparent; border-radius: 3px; "
        "padding: 5px 30px 5px 20px; margin: 0px; }\n"
        "QMenu::item:checked { border-color: palette(highlight); }\n"
        "QMenu::item:checked:selected { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
        "stop: 0 palette(light), stop: 1 #A9D3E7); }");
    QStringList progressIcons = {QStringLiteral(":/Icons/Common/Cancel_16.png"),
                                 QStringLiteral(":/Icons/Common/Stop_16.png"),
                                 QStringLiteral(":/Icons/Common/Show.png"),
                                 QStringLiteral(":/Icons/Common/Hide.png")};
    QString modelThumbnail = QStringLiteral("Thumbnail.png");
    // The translation is looked up once, while the object is built, and that result is what the
    // accessors return from then on.
    QString baseLayerLabel = QCoreApplication::translate("SharedTexts", "Base Model Layers");
    QString emptyValueLabel = QCoreApplication::translate("SharedTexts", "<empty>");
    QString videoCodec = QStringLiteral("Windows Media Video 9");
    QString fbxExtension = QStringLiteral(".fbx");
    QString contentMimeType = QStringLiteral("application/x-grovelet-content-id");
    // A translation is found by context and source text together. These entries use the context
    // "ContentBrowser", unlike the labels above, so changing either the context or the English
    // text loses the existing translation.
    QStringList contentFilters = {QCoreApplication::translate("ContentBrowser", "All"),
                                  QCoreApplication::translate("ContentBrowser", "Styles"),
                                  QCoreApplication::translate("ContentBrowser", "Textures"),
                                  QCoreApplication::translate("ContentBrowser", "Colors"),
                                  QCoreApplication::translate("ContentBrowser", "Models"),
                                  QCoreApplication::translate("ContentBrowser", "Favorites"),
                                  QCoreApplication::translate("ContentBrowser", "In-Use in Model")};
    QStringList quickSearchModes = {
        QCoreApplication::translate("ContentBrowser", "Literal"),
        QCoreApplication::translate("ContentBrowser", "Wildcard"),
        QCoreApplication::translate("ContentBrowser", "Regular Expression")};
    QString newLibraryName = QCoreApplication::translate("ContentBrowser", "Library");
};

// Made on first use, so that code of the library that runs at load before this file's own
// initialisation still finds them; the line below makes them when the library is loaded.
const Texts& TheTexts() {
    // C++ guarantees that a local static is built once, even when several threads arrive together;
    // the others wait for it. Being const, it can then be read without a lock.
    static const Texts texts;
    return texts;
}

// The comma operator drops the returned reference and yields true; the variable exists only for
// the call.
const bool g_madeAtLoad = (TheTexts(), true);

} // namespace

// As with the other accessors, the reference points into the shared object: callers do not own it
// and must copy the text to change it, for instance before filling in the colour.
const QString& SharedTexts::HighlightSpanStart() {
    return TheTexts().highlightSpanStart;
}
const QString& SharedTexts::HighlightSpanEnd() {
    return TheTexts().highlightSpanEnd;
}
const QStringList& SharedTexts::CrashReportKeys() {
    return TheTexts().crashReportKeys;
}
const QString& SharedTexts::MenuStyleSheet() {
    return TheTexts().menuStyleSheet;
}
const QStringList& SharedTexts::ProgressIcons() {
    return TheTexts().progressIcons;
}
const QString& SharedTexts::ModelThumbnail() {
    return TheTexts().modelThumbnail;
}
const QString& SharedTexts::BaseLayerLabel() {
    return TheTexts().baseLayerLabel;
}
const QString& SharedTexts::EmptyValueLabel() {
    return TheTexts().emptyValueLabel;
}
const QString& SharedTexts::VideoCodec() {
    return TheTexts().videoCodec;
}
const QString& SharedTexts::FbxExtension() {
    return TheTexts().fbxExtension;
}
const QString& SharedTexts::ContentMimeType() {
    return TheTexts().contentMimeType;
}
const QStringList& SharedTexts::ContentFilters() {
    return TheTexts().contentFilters;
}
const QStringList& SharedTexts::QuickSearchModes() {
    return TheTexts().quickSearchModes;
}
const QString& SharedTexts::NewLibraryName() {
    return TheTexts().newLibraryName;
}

} // namespace orv
