#pragma once
// Fragments of a render graph: pieces with named inputs and outputs, joined
// output to input. A fragment keeps, per input, the output that feeds it, so
// a graph is reached from its last fragment backwards.

#include <vector>

#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

class VESK_EXPORT AFragment : public Objects::IBaseInterface {
public:
    // The output of another fragment that feeds an input; no sender when unconnected.
    struct Source {
        Objects::AutoPtr<AFragment> sender;
        unsigned output = 0;
    };

    explicit AFragment(const Objects::Intern& name = Objects::Intern());
    ~AFragment() override;

    const Objects::Intern& Name() const { return m_name; }
    // Appends a slot; returns its index.
    unsigned AddInput(const Objects::Intern& name);
    unsigned AddOutput(const Objects::Intern& name);
    const std::vector<Objects::Intern>& Inputs() const { return m_inputs; }
    const std::vector<Objects::Intern>& Outputs() const { return m_outputs; }
    // Index of the slot of that name, -1 when there is none.
    int IndexOfInput(const Objects::Intern& name) const;
    int IndexOfOutput(const Objects::Intern& name) const;
    // What feeds input i (empty for an index out of range).
    Source InputSource(unsigned input) const;

private:
    friend class FragmentGraph;
    Objects::Intern m_name;
    std::vector<Objects::Intern> m_inputs;
    std::vector<Objects::Intern> m_outputs;
    std::vector<Source> m_sources;
};

class VESK_EXPORT FragmentGraph {
public:
    // Feeds the receiver's input from the sender's output, replacing what fed it before.
    // False, and nothing changed, for a null fragment, an index out of range, or a
    // connection that would make the sender depend on its own output.
    static bool Connect(AFragment* sender, unsigned output, AFragment* receiver, unsigned input);

private:
    FragmentGraph() = delete;
};

} // namespace Devices
} // namespace Vesk
