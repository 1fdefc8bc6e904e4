#pragma once

#include <memory>

#include <QGroupBox>
#include <QString>

#include "svcore/BBox.h"
#include "svframework/SvFrameworkExport.h"

namespace Ui {
class CityExtentWidget;
}

namespace orv {

class SRSCoordSys;

// The rectangular extent of a model in a coordinate system: typed into four fields or loaded
// from a terrain raster or a vector data source. Every entry is checked against the system's
// valid area, and the extent follows a change of system.
class SVFRAMEWORK_EXPORT CityExtentWidget : public QGroupBox {
    Q_OBJECT

public:
    explicit CityExtentWidget(QWidget* parent = nullptr);
    ~CityExtentWidget() override;

    // The polygon's box when a loaded polygon is to be used, else the rectangle (may be empty).
    BBox<2, double> extent() const;
    void setExtent(const BBox<2, double>& extent);
    std::shared_ptr<SRSCoordSys> coordSys() const;
    void setCoordSys(const std::shared_ptr<SRSCoordSys>& system);
    bool isEmpty() const;
    bool allowLoadingFromFile() const;
    void setAllowLoadingFromFile(bool allow);

    Ui::CityExtentWidget* form() const { return m_ui.get(); }
    BBox<2, double> polygonBox() const { return m_polygon; }

    static const char* FetchErrorText;

signals:
    void extentChanged();

public slots:
    void updateExtent();
    void chooseFile();

protected:
    void initExtentValidators();
    void updateExtentUI();
    // Throws std::runtime_error with FetchErrorText when the data source fails while it is read.
    bool updateExtentFromFile(const QString& path);

private:
    std::shared_ptr<Ui::CityExtentWidget> m_ui;
    BBox<2, double> m_extent;
    BBox<2, double> m_polygon;
    std::shared_ptr<SRSCoordSys> m_coordSys;
    int m_precision = 0;
};

} // namespace orv
