#pragma once

#include "svcoreapi/SvCoreApiExport.h"
#include "svcoreapi/Theming/ThemingItem.h"

namespace orv {

class ThemingFactory;

// One bucket per distinct value (null included); fails when the count differs.
class SVCOREAPI_EXPORT ThemingIndividual : public ThemingItem {
public:
    ~ThemingIndividual() override;
    ThemingIndividual(const ThemingIndividual&) = default;
    ThemingIndividual& operator=(const ThemingIndividual&) = default;

protected:
    bool update() override;

private:
    friend class ThemingFactory;
    ThemingIndividual(const std::shared_ptr<Database>& db,
                      const std::shared_ptr<ThemingCache>& cache);
};

// Equal numbers of features per bucket.
class SVCOREAPI_EXPORT ThemingQuantile : public ThemingItem {
public:
    ~ThemingQuantile() override;
    ThemingQuantile(const ThemingQuantile&) = default;
    ThemingQuantile& operator=(const ThemingQuantile&) = default;

protected:
    bool update() override;

private:
    friend class ThemingFactory;
    ThemingQuantile(const std::shared_ptr<Database>& db,
                    const std::shared_ptr<ThemingCache>& cache);
};

// Equal value intervals from the minimum to the maximum.
class SVCOREAPI_EXPORT ThemingEqual : public ThemingItem {
public:
    ~ThemingEqual() override;
    ThemingEqual(const ThemingEqual&) = default;
    ThemingEqual& operator=(const ThemingEqual&) = default;

protected:
    bool update() override;

private:
    friend class ThemingFactory;
    ThemingEqual(const std::shared_ptr<Database>& db, const std::shared_ptr<ThemingCache>& cache);

    double m_intervalWidth = 0;
};

// Equal intervals of the decimal logarithm, negative and positive values apart.
class SVCOREAPI_EXPORT ThemingLogarithm : public ThemingItem {
public:
    ~ThemingLogarithm() override;
    ThemingLogarithm(const ThemingLogarithm&) = default;
    ThemingLogarithm& operator=(const ThemingLogarithm&) = default;

protected:
    bool update() override;

private:
    friend class ThemingFactory;
    ThemingLogarithm(const std::shared_ptr<Database>& db,
                     const std::shared_ptr<ThemingCache>& cache);
};

// Intervals one standard deviation wide around the mean.
class SVCOREAPI_EXPORT ThemingStandardDev : public ThemingItem {
public:
    ~ThemingStandardDev() override;
    ThemingStandardDev(const ThemingStandardDev&) = default;
    ThemingStandardDev& operator=(const ThemingStandardDev&) = default;

protected:
    bool update() override;

private:
    friend class ThemingFactory;
    ThemingStandardDev(const std::shared_ptr<Database>& db,
                       const std::shared_ptr<ThemingCache>& cache);
};

// Jenks natural breaks (Fisher-Jenks optimisation over the distinct values). Of lower class
// limits of equal cost the smallest wins. More buckets than distinct values are lowered to
// their number; no value at all fails.
class SVCOREAPI_EXPORT ThemingJenks : public ThemingItem {
public:
    ~ThemingJenks() override;
    ThemingJenks(const ThemingJenks&) = default;
    ThemingJenks& operator=(const ThemingJenks&) = default;

protected:
    bool update() override;

private:
    friend class ThemingFactory;
    ThemingJenks(const std::shared_ptr<Database>& db, const std::shared_ptr<ThemingCache>& cache);
};

} // namespace orv
