#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class Ui_WMVPropertiesDialogClass;

namespace orv {

// The Windows Media entry's own settings: one codec of those offered and the video bit rate.
// The dialog knows nothing of the codecs: the caller adds named entries with its own index. The
// last accepted choice preselects the codec and starts the bit rate of the next dialog while
// the program runs.
class SVFRAMEWORK_EXPORT WMVPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    explicit WMVPropertiesDialog(QWidget* parent);
    ~WMVPropertiesDialog() override;

    void addEncoder(const QString& name, unsigned index);
    // The entry of that index; the first entry when none has it.
    void setSelectedEncoder(unsigned index);
    unsigned getSelectedEncoder() const;
    // In bits per second; the field shows kilobits per second.
    void setBitRate(int bitsPerSecond);
    int getBitRate() const;

    // Kilobits per second.
    static int s_BitRate;
    static unsigned s_SelectedEncoder;

protected slots:
    void updateUI();
    void checkAccept();

private:
    std::shared_ptr<Ui_WMVPropertiesDialogClass> ui;
};

} // namespace orv
