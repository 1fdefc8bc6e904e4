#pragma once

#include <memory>

#include <QDateTime>
#include <QGroupBox>

namespace Ui {
class GenerationTimeWidget;
}

namespace orv {

// The model time: switched off, or a date and time for which the whole model is generated.
// Its value is a null date-time while the time is switched off.
class GenerationTimeWidget : public QGroupBox {
    Q_OBJECT

public:
    explicit GenerationTimeWidget(QWidget* parent = nullptr);
    ~GenerationTimeWidget() override;

    QDateTime dateTime() const;
    bool isTimeUsed() const;

    Ui::GenerationTimeWidget* form() const { return m_ui.get(); }

signals:
    void dateTimeChanged(const QDateTime& dTime);

public slots:
    // Switching on shows dTime, or the current moment when dTime is invalid; switching off
    // blanks the editor. The value is emitted either way, even when nothing changed.
    void setState(bool enable, const QDateTime& dTime);
    void setState(bool enable);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void blankEditor();

    std::shared_ptr<Ui::GenerationTimeWidget> m_ui;
};

} // namespace orv
