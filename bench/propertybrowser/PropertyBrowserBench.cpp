// Filling a tree browser with 2,000 integer properties in 50 groups and showing it (one full
// paint), against a QTreeWidget given the same 2,050 rows of name and value text. Both run
// offscreen in the same process, timed interleaved in the same benchmark; the peer is what the
// browser builds on, so the ratio is the cost of the property layer: managers, browser items,
// signals, value texts.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include "propertybrowser/QtGroupPropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtSpinBoxFactory.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"

namespace {

constexpr int Groups = 50;
constexpr int PerGroup = 40;

void Show(QWidget& widget) {
    widget.resize(600, 800);
    widget.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(widget.grab());
}

// By the wall clock: showing a widget goes through the event loop and the platform plugin.
void BM_FillAndShow(benchmark::State& state) {
    const svbench::Side subject{[] {
        QtGroupPropertyManager groups;
        QtIntPropertyManager ints;
        QtSpinBoxFactory factory;
        QtTreePropertyBrowser browser;
        browser.setFactoryForManager(&ints, &factory);
        for (int g = 0; g < Groups; ++g) {
            QtProperty* group = groups.addProperty(QStringLiteral("Group %1").arg(g));
            for (int i = 0; i < PerGroup; ++i) {
                QtProperty* p = ints.addProperty(QStringLiteral("Property %1").arg(i));
                ints.setValue(p, g * PerGroup + i);
                group->addSubProperty(p);
            }
            browser.addProperty(group);
        }
        Show(browser);
    }};
    const svbench::Side peer{[] {
        QTreeWidget tree;
        tree.setColumnCount(2);
        for (int g = 0; g < Groups; ++g) {
            auto* group = new QTreeWidgetItem(&tree, {QStringLiteral("Group %1").arg(g)});
            for (int i = 0; i < PerGroup; ++i)
                new QTreeWidgetItem(group, {QStringLiteral("Property %1").arg(i),
                                            QString::number(g * PerGroup + i)});
            group->setExpanded(true);
        }
        Show(tree);
    }};
    svbench::ReportInterleaved(state, "TreeWidgetPeer", subject, peer);
    state.counters["rows"] = Groups * (PerGroup + 1);
}
BENCHMARK(BM_FillAndShow)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    return svbench::RunWithRatios(argc, argv);
}
