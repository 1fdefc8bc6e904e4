#pragma once

#include "svframework/SvFrameworkExport.h"

#include <memory>

#include <QString>
#include <QUrl>
#include <QWidget>

namespace orv {

// Shows a chart image that the chart web service draws from the parameters in its address: the
// chart type, size, data and extra parameters of the form below the view. The address is made
// on construction and on refresh(); editing a field changes nothing until then. The service's
// base address is the user setting "Charts/ServiceAddress" (the loopback address by default).
class SVFRAMEWORK_EXPORT ChartsWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString chartType READ chartType WRITE setChartType)
    Q_PROPERTY(int chartWidth READ chartWidth WRITE setChartWidth)
    Q_PROPERTY(int chartHeight READ chartHeight WRITE setChartHeight)
    Q_PROPERTY(QString chartData READ chartData WRITE setChartData)
    Q_PROPERTY(QString chartExtra READ chartExtra WRITE setChartExtra)

public:
    explicit ChartsWidget(QWidget* parent = nullptr);
    ~ChartsWidget() override;

    QString chartType() const;
    void setChartType(const QString& type);
    // The field's decimal integer, 0 when it holds none; negative values are written as 0.
    int chartWidth() const;
    void setChartWidth(int width);
    int chartHeight() const;
    void setChartHeight(int height);
    QString chartData() const;
    void setChartData(const QString& data);
    // The extra parameters trimmed, with every line break replaced by "&".
    QString chartExtra() const;
    void setChartExtra(const QString& extra);

    // The settings key of the service's base address and its default.
    static const char* const kServiceAddressKey;
    static const char* const kDefaultServiceAddress;

public slots:
    void refresh();
    void linkClickedCharts(const QUrl& url);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
