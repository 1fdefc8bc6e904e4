/*
 * Lets the user point configurations at source files that have moved. FileTableModel gathers the
 * distinct recorded paths into rows, the delegate opens a FileEdit on the second column, and its
 * text returns through setModelData() to setData(), which may also fill other rows of the same old
 * folder. Nothing reaches the configurations until accept(), which takes the rows as a map and
 * passes each file-based configuration's paths through a TranslatePath before saving it.
 */
#include "DataSources/DataSourceReconnectDlg.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "ui_DataSourceReconnectDlg.h"

namespace orv {

namespace {

const char* const kExistsIcon = ":/Icons/Import/check.png";
const char* const kMissingIcon = ":/Icons/Common/Cancel_16.png";
// For a replacement that exists, but under another file name than the recorded one.
const char* const kOtherNameIcon = ":/Icons/Import/missing.png";

QIcon FileStateIcon(const char* path) {
    return QIcon(QString::fromLatin1(path));
}

// Carries the replacements into a configuration: as a sink it collects the configuration's own
// paths, each replaced when the map has it; as a source it hands them back in that order.
class TranslatePath : public IEnumerate<const wchar_t*>, public IEnumeration<std::wstring> {
public:
    // Only a reference to the map is kept, so the map must outlive this object.
    explicit TranslatePath(const std::map<std::wstring, std::wstring>& replacements)
        : m_replacements(replacements) {}

    bool Enumerate(const wchar_t* const& path) override {
        // A null path is kept as an empty entry, so the list handed back has as many entries as
        // were collected.
        const std::wstring recorded = path ? std::wstring(path) : std::wstring();
        const auto found = m_replacements.find(recorded);
        // The lookup needs the exact recorded text. With a map of a.shp to d:/new/a.shp, the paths
        // a.shp and b.shp become d:/new/a.shp and b.shp.
        m_paths.push_back(found == m_replacements.end() ? recorded : found->second);
        return true;
    }

    // Each call uses up one path and the position never goes back, so an object serves for one
    // pass. At the end, path is left untouched.
    bool Next(std::wstring& path) override {
        if (m_position >= m_paths.size())
            return false;
        path = m_paths[m_position++];
        return true;
    }

private:
    const std::map<std::wstring, std::wstring>& m_replacements;
    std::vector<std::wstring> m_paths;
    std::size_t m_position = 0;
};

// Replacements are edited in column 1 only; column 0 keeps the recorded path read-only.
class FileEditDelegate : public QStyledItemDelegate {
public:
    explicit FileEditDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // The editor needs the recorded path from column 0 for its browse dialog; the index itself
        // holds the replacement.
        const QString recorded = index.sibling(index.row(), 0).data(Qt::DisplayRole).toString();
        return new FileEdit(recorded, parent);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<FileEdit*>(editor))
            edit->setText(index.data(Qt::DisplayRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // The text goes through setData(), so a commit here can change other rows as well.
        if (auto* edit = qobject_cast<FileEdit*>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
    }
};

} // namespace

// One row per distinct source file, ordered by recorded path (per code point, case-sensitive):
// the recorded path and its replacement, empty for none.
class FileTableModel : public QAbstractItemModel {
public:
    FileTableModel(const DataSourceReconnectDlg::Configs& configs, QObject* parent)
        : QAbstractItemModel(parent) {
        // The set removes duplicates across configurations and gives the sort order: a file used
        // by two configurations makes one row, and its replacement later goes into both.
        std::set<std::wstring> paths;
        EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> sink(&paths);
        for (const auto& config : configs)
            if (config && config->isFileBased())
                config->getSourceFiles(sink);
        m_rows.reserve(paths.size());
        // A file that still exists starts as its own replacement, which leaves it unchanged on OK.
        // An empty replacement therefore marks a file that was missing at this moment, and
        // setData() relies on that when it looks for rows to fill.
        for (const std::wstring& path : paths)
            m_rows.emplace_back(path, File::IsFile(path) ? path : std::wstring());
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        // The table is flat: a valid parent has no children. Rows and columns are not
        // range-checked here; data() and setData() check the row themselves.
        if (parent.isValid())
            return QModelIndex();
        return createIndex(row, column);
    }

    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    int columnCount(const QModelIndex&) const override { return 2; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        if (section == 0)
            return DataSourceReconnectDlg::tr("Original");
        if (section == 1)
            return DataSourceReconnectDlg::tr("New");
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = QAbstractItemModel::flags(index);
        // Without the editable flag the view opens no editor, which keeps the recorded path in
        // column 0 fixed.
        if (index.isValid() && !index.parent().isValid() && index.column() == 1)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= rowCount(QModelIndex()))
            return QVariant();
        const auto& row = m_rows[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (index.column() == 0)
                return QString::fromStdWString(row.first);
            if (index.column() == 1)
                return QString::fromStdWString(row.second);
            return QVariant();
        }
        if (role != Qt::DecorationRole)
            return QVariant();
        // Asked on every paint: the files may come and go while the dialog is open.
        if (index.column() == 0)
            return FileStateIcon(File::IsFile(row.first) ? kExistsIcon : kMissingIcon);
        if (index.column() == 1) {
            if (row.second.empty())
                return QVariant();
            if (!File::IsFile(row.second))
                return FileStateIcon(kMissingIcon);
            // Only the file names are compared, as the folder is expected to differ. For a
            // recorded c:/old/x.shp, d:/new/x.shp gets the check mark and an existing d:/new/y.shp
            // the other-name icon.
            return FileStateIcon(File::FileName(row.second) == File::FileName(row.first)
                                     ? kExistsIcon
                                     : kOtherNameIcon);
        }
        return QVariant();
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || index.parent().isValid() || index.column() != 1 ||
            role != Qt::EditRole || index.row() < 0 || index.row() >= rowCount(QModelIndex()))
            return false;
        auto& edited = m_rows[static_cast<std::size_t>(index.row())];
        // The text is stored whether or not such a file exists; a wrong path shows up through the
        // icon from data().
        edited.second = value.toString().toStdWString();
        // Clearing a replacement concerns this row alone. Going on would search for the other
        // files with an empty folder.
        if (edited.second.empty()) {
            emit dataChanged(index, index);
            return true;
        }
        // Files that were moved together are likely to have moved together: the missing files
        // of the same folder get the new folder, where a file of their name exists.
        const std::wstring oldFolder = File::PathName(edited.first);
        const std::wstring newFolder = File::PathName(edited.second);
        // Rows that already have a replacement are never overwritten, which also skips the row
        // just edited. If c:/old/a.shp is set to d:/new/z.shp, the missing c:/old/b.shp is tried
        // as d:/new/b.shp: the folder comes from the edit, the name from the row's own recorded
        // path.
        for (auto& row : m_rows) {
            if (!row.second.empty() || File::PathName(row.first) != oldFolder)
                continue;
            const std::wstring candidate = File::ConcatPaths(newFolder, File::FileName(row.first));
            if (File::IsFile(candidate))
                row.second = candidate;
        }
        // Any row may have been filled, so the whole table is announced. The last row index is
        // valid because the edited row exists.
        emit dataChanged(this->index(0, 0, QModelIndex()),
                         this->index(rowCount(QModelIndex()) - 1, 1, QModelIndex()));
        return true;
    }

    // Recorded path to replacement, for every row that has one.
    std::map<std::wstring, std::wstring> replacements() const {
        // Rows without a replacement are left out, and TranslatePath then passes their recorded
        // paths through unchanged.
        std::map<std::wstring, std::wstring> map;
        for (const auto& row : m_rows)
            if (!row.second.empty())
                map[row.first] = row.second;
        return map;
    }

private:
    // Model rows are positions in this vector. It is filled in the constructor and keeps its size
    // and order afterwards, so edits need no more than dataChanged().
    std::vector<std::pair<std::wstring, std::wstring>> m_rows;
};

// ---- DataSourceReconnectDlg ----

DataSourceReconnectDlg::DataSourceReconnectDlg(const Configs& configs, QWidget* parent)
    : QDialog(parent), m_configs(configs), m_form(std::make_unique<Ui::DataSourceReconnectDlg>()) {
    // Comes first, since it creates the tree and the button box used below.
    m_form->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    m_model = new FileTableModel(m_configs, this);
    m_form->fileTree->setModel(m_model);
    // A view does not take ownership of its delegate, so the tree is made its parent to have it
    // deleted.
    m_form->fileTree->setItemDelegateForColumn(1, new FileEditDelegate(m_form->fileTree));
    connect(m_form->buttonBox, &QDialogButtonBox::accepted, this, &DataSourceReconnectDlg::accept);
    connect(m_form->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here, where the generated form class is complete, as the unique_ptr needs for deleting
// it.
DataSourceReconnectDlg::~DataSourceReconnectDlg() = default;

// Writes the replacements and then closes the dialog. The map is taken once, so all configurations
// are translated by the same state of the table.
void DataSourceReconnectDlg::accept() {
    const std::map<std::wstring, std::wstring> replacements = m_model->replacements();
    for (const auto& config : m_configs) {
        if (!config || !config->isFileBased())
            continue;
        // A new translator for each configuration: it gathers that configuration's paths only, and
        // its read position starts at zero.
        TranslatePath translate(replacements);
        // The order matters: the first call fills the translator, the second draws the translated
        // paths from it, and save() then stores the result.
        config->getSourceFiles(translate);
        config->setSourceFiles(translate);
        config->save();
    }
    // Closes the dialog with the accepted result, so the configurations are already written when
    // the caller regains control.
    QDialog::accept();
}

// ---- FileEdit ----

FileEdit::FileEdit(const QString& recordedPath, QWidget* parent)
    : QWidget(parent), m_recordedPath(recordedPath), m_edit(new QLineEdit(this)),
      m_button(new QPushButton(QStringLiteral("..."), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    // Keeps the button narrow, so that most of the table cell is left to the text.
    m_button->setMaximumWidth(16);
    // Focus given to the editor as a whole lands in the line edit, so the user can type at once.
    setFocusProxy(m_edit);
    connect(m_button, &QPushButton::clicked, this, &FileEdit::onFileDialog);
}

FileEdit::~FileEdit() = default;

QString FileEdit::text() const {
    return m_edit->text();
}

void FileEdit::setText(const QString& text) {
    m_edit->setText(text);
}

void FileEdit::onFileDialog() {
    QString filter = DataSourceReconnectDlg::tr("Matching Original (*.%0);;All files (*.*)");
    // Replaced by hand because the numbered markers of QString::arg() start at %1. For roads.shp
    // the first filter becomes *.shp; completeSuffix() takes everything after the first dot, so
    // data.tar.gz gives *.tar.gz.
    filter.replace(QStringLiteral("%0"), QFileInfo(m_recordedPath).completeSuffix());
    UiPrompt::File request;
    request.kind = UiPrompt::Kind::OpenFile;
    request.title = m_recordedPath.toStdWString();
    request.folder = m_recordedPath.toStdWString();
    request.filter = filter.toStdWString();
    const std::vector<std::wstring> chosen = UiPrompt::Current()->file(request);
    if (!chosen.empty() && !chosen.front().empty())
        m_edit->setText(QString::fromStdWString(chosen.front()));
    // The Return press reaches the view's delegate through the editor, which commits the text
    // and closes the editor; also after a cancelled choice, so that what was typed is kept.
    m_edit->setFocus(Qt::OtherFocusReason);
    // Posted rather than sent, so that the editor is closed from the event loop and not while this
    // slot is still running on it. The event queue takes ownership of the event, which must
    // therefore be allocated with new.
    QCoreApplication::postEvent(m_edit,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                              QStringLiteral("Return"), false, 1));
}

} // namespace orv
