#include "svframework/Widgets/Visibility/BLVModel.h"

#include "svframework/Model/ModelCity.h"

namespace orv {

BLVModel::BLVModel(const std::shared_ptr<ModelCity>& city) : QStandardItemModel(nullptr) {
    initModel(city);
}

BLVModel::~BLVModel() = default;

void BLVModel::initModel(const std::shared_ptr<ModelCity>& city) {
    // Rows of the model shown before would name data sources this one does not have.
    if (rowCount() > 0)
        removeRows(0, rowCount());
    m_city = city;
}

std::shared_ptr<ModelCity> BLVModel::city() const {
    return m_city.lock();
}

} // namespace orv
