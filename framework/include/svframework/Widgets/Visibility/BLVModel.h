#pragma once

#include <memory>

#include <QStandardItemModel>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class ModelCity;

// The base layers of the open model: its ground data sources (terrain surfaces, ground imagery
// and coverages, roads and railways) with their visibility and their order. Each document keeps
// one and binds it to its model when the model is opened or created. Until the base-layer
// manager lists the sources, binding keeps the model only and the model holds no rows.
class SVFRAMEWORK_EXPORT BLVModel : public QStandardItemModel {
    Q_OBJECT

public:
    explicit BLVModel(const std::shared_ptr<ModelCity>& city);
    ~BLVModel() override;

    // Switches to the model (none for an empty pointer); the rows of the previous one go.
    void initModel(const std::shared_ptr<ModelCity>& city);
    // The bound model while it lives; the document owns it, this model only follows it.
    std::shared_ptr<ModelCity> city() const;

private:
    std::weak_ptr<ModelCity> m_city;
};

} // namespace orv
