// The scripting tests' application makes its models here: the framework's model header
// declares meta types the scripting headers declare too, so it stays out of the other sources
// (and out of their batches, see CMakeLists.txt).

#include "ScriptTestApp.h"

#include "svframework/Model/ModelCity.h"

namespace scripttest {

namespace {

// A model that records the regions it is asked to generate.
class RecordingModelCity : public orv::ModelCity {
public:
    explicit RecordingModelCity(std::vector<Regions>* calls) : m_calls(calls) {}
    void Generate(const Regions* regions, bool, bool) override {
        m_calls->push_back(regions ? *regions : Regions());
    }

private:
    std::vector<Regions>* m_calls;
};

} // namespace

orv::ModelCity* TestApp::createModelCityInstance() const {
    if (recordGeneration)
        return new RecordingModelCity(&generatedRegions);
    return OrvApplication::createModelCityInstance();
}

} // namespace scripttest
