// The themes tree's swatch delegate painting the colour cells of 1,000 bucket rows offscreen,
// against a plain QStyledItemDelegate painting the same cells (their display text, as the
// themes model answers it), timed interleaved in the same run.

#include <cstdint>
#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/Widgets/Theming/ThemingDelegate.h"
#include "svframework/Widgets/Theming/ThemingModel.h"

namespace {

constexpr int kRows = 1000;
constexpr int kRowHeight = 22;

struct Fixture {
    QStandardItemModel model;
    QModelIndex theme;
    QImage image{260, kRowHeight, QImage::Format_ARGB32_Premultiplied};

    Fixture() {
        auto* item = new QStandardItem(QStringLiteral("Heights"));
        item->setData(0, orv::TransparencyRole);
        model.appendRow(item);
        for (int i = 0; i < kRows; ++i) {
            auto* color = new QStandardItem(QStringLiteral("<empty>"));
            const std::uint32_t argb = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
            color->setData(argb, orv::StartColorRole);
            color->setData(argb, orv::EndColorRole);
            color->setData(1u, orv::ColorCountRole);
            color->setData(1, orv::PaletteTypeRole);
            item->appendRow(
                {color, new QStandardItem(QStringLiteral("%1 - %2").arg(i).arg(i + 1))});
        }
        theme = model.index(0, 0);
        image.fill(Qt::white);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// One side: the delegate painting every row once.
svbench::Side PaintRows(const QStyledItemDelegate& delegate) {
    Fixture& f = TheFixture();
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, f.image.width(), kRowHeight);
    option.state = QStyle::State_Enabled;
    return svbench::Side{[&f, &delegate, option] {
        QPainter painter(&f.image);
        for (int r = 0; r < kRows; ++r)
            delegate.paint(&painter, option, f.model.index(r, 0, f.theme));
    }};
}

void BM_BucketRowsPaint(benchmark::State& state) {
    const orv::ThemingDelegate delegate;
    const QStyledItemDelegate peer;
    svbench::ReportInterleaved(state, "StyledDelegatePeer", PaintRows(delegate), PaintRows(peer));
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_BucketRowsPaint)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TheFixture();
    return svbench::RunWithRatios(argc, argv);
}
