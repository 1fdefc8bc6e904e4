/*
 * Fills the placeholders of a link and finds local files below the open model's data folder.
 */
#include "LinkTemplate.h"

#include <QDir>
#include <QFileInfo>

#include "svframework/Model/ModelCity.h"

namespace orv {

QString ExpandLinkTemplate(const QString& link,
                           const std::function<bool(const QString& name, QString& value)>& lookup) {
    QString out;
    int at = 0;
    // With N standing for 7, "a%N%b" becomes "a7b". Inserted values are not scanned again, so a
    // percent sign inside a value stays as it is. "%%" asks the lookup for an empty name.
    while (at < link.size()) {
        const int open = link.indexOf(QLatin1Char('%'), at);
        if (open < 0) {
            out += link.midRef(at);
            break;
        }
        out += link.midRef(at, open - at);
        const int close = link.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        QString value;
        if (lookup(link.mid(open + 1, close - open - 1), value))
            out += value;
        at = close + 1;
    }
    return out;
}

QString ModelDataFolderFile(const QString& localPath) {
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    if (!city || localPath.isEmpty())
        return QString();
    const QString folder = city->GetCityDataFolder();
    if (folder.isEmpty())
        return QString();
    const QFileInfo joined(folder + localPath);
    if (!joined.exists())
        return QString();
    // A link is outside input: "../" or a symbolic link must not reach files beside the model.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString resolved = joined.canonicalFilePath();
    // Both paths are canonical here, so they can be compared as text. The added slash matters:
    // with the root "/data/model", the file "/data/model2/a.txt" would otherwise pass.
    if (root.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')))
        return QString();
    return QDir::cleanPath(joined.absoluteFilePath());
}

} // namespace orv
