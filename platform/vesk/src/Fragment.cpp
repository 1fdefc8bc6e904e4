/*
 * Builds a graph of fragments whose inputs each remember the one sender output that feeds them.
 * Slots are added first, then FragmentGraph::Connect joins them by index and refuses a link that
 * would close a loop. Links are stored on the receiver, so the graph is walked from a fragment
 * back to its senders.
 */
#include "Vesk/Fragment.h"

#include <set>

namespace Vesk {
namespace Devices {

namespace {

int IndexOf(const std::vector<Objects::Intern>& names, const Objects::Intern& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

// Whether `from` is fed, directly or through others, by `target` (or is it).
bool Reaches(const AFragment* from, const AFragment* target) {
    std::vector<const AFragment*> open{from};
    std::set<const AFragment*> seen;
    while (!open.empty()) {
        const AFragment* f = open.back();
        open.pop_back();
        if (f == target)
            return true;
        // A fragment that feeds several others is reached more than once; its inputs are followed
        // only the first time.
        if (!seen.insert(f).second)
            continue;
        for (unsigned i = 0; i < f->Inputs().size(); ++i)
            if (AFragment* s = f->InputSource(i).sender.Get())
                open.push_back(s);
    }
    return false;
}

} // namespace

AFragment::AFragment(const Objects::Intern& name) : m_name(name) {}

AFragment::~AFragment() = default;

unsigned AFragment::AddInput(const Objects::Intern& name) {
    m_inputs.push_back(name);
    // m_sources stays parallel to m_inputs: Connect checks the index against m_inputs and then
    // writes m_sources.
    m_sources.emplace_back();
    return unsigned(m_inputs.size() - 1);
}

unsigned AFragment::AddOutput(const Objects::Intern& name) {
    m_outputs.push_back(name);
    return unsigned(m_outputs.size() - 1);
}

int AFragment::IndexOfInput(const Objects::Intern& name) const {
    return IndexOf(m_inputs, name);
}

int AFragment::IndexOfOutput(const Objects::Intern& name) const {
    return IndexOf(m_outputs, name);
}

AFragment::Source AFragment::InputSource(unsigned input) const {
    // An unknown index reads as an unconnected input.
    return input < m_sources.size() ? m_sources[input] : Source();
}

bool FragmentGraph::Connect(AFragment* sender, unsigned output, AFragment* receiver,
                            unsigned input) {
    if (!sender || !receiver || output >= sender->m_outputs.size() ||
        input >= receiver->m_inputs.size())
        return false;
    // Counted links both ways round a loop would never be released.
    if (Reaches(sender, receiver))
        return false;
    // An input has one source, so connecting it again replaces the earlier link.
    receiver->m_sources[input].sender = sender;
    receiver->m_sources[input].output = output;
    return true;
}

} // namespace Devices
} // namespace Vesk
