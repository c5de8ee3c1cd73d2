// The owner-drawn controls' costs: decoding a compressed bitmap-list record
// of 256 KiB, moving a slider and showing it, and updating a five-digit
// play-time display and showing it (the 100 ms tick's drawing); and the
// library lists' bulk work on a shown list view: filling it with 100 000
// items and emptying it one front item at a time; and a shown owner-data
// grid of 100 000 rows and 36 columns scrolled a page at a time and drawn.
#include "controls/KoBmpLstCodec.h"
#include "controls/KoLEDS.h"
#include "controls/KoSlider.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Grids.h"
#include "platform/rtl/Layout.h"
#include "platform/rtl/Streams.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A 256 KiB picture-like image: rows of runs and repeated patterns with a
// little noise, as the program's glyph strips are.
std::string StripImage() {
  std::string image(256 * 1024, '\0');
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < image.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t x = i % 1024;
    image[i] = x < 300 ? '\x10' : x < 700 ? static_cast<char>("\x20\x40\x60\x80"[x % 4]) : static_cast<char>(seed >> 24);
  }
  return image;
}

void BM_DecodeStrip(benchmark::State& state) {
  const std::string image = StripImage();
  TMemoryStream source, record;
  source.WriteBuffer(image.data(), static_cast<std::int32_t>(image.size()));
  source.SetPosition(0);
  KoBmpLstCodec::CompressStream(source, record, static_cast<std::int64_t>(image.size()));
  for (auto _ : state) {
    record.SetPosition(0);
    TMemoryStream decoded;
    KoBmpLstCodec::DecompressStream(record, decoded);
    benchmark::DoNotOptimize(decoded.Memory());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_DecodeStrip);

struct TFormDeleter {
  void operator()(TCustomForm* form) const { delete form; }
};

std::unique_ptr<TForm, TFormDeleter> MakeForm(const std::string& layout) {
  std::unique_ptr<TForm, TFormDeleter> form(new TForm(Application));
  form->AfterConstruction(layout);
  form->Show();
  return form;
}

void BM_SliderPositionWithRepaint(benchmark::State& state) {
  auto form = MakeForm("object TForm\n  object S: TKoSlider\n    Left = 0\n    Top = 0\n    MaxValue = 1000\n"
                       "    Scale.Visible = True\n  end\nend\n");
  auto* slider = dynamic_cast<TKoSlider*>(form->FindComponent("S"));
  std::int32_t p = 0;
  for (auto _ : state) {
    p = (p + 37) % 1000;
    slider->SetPosition(p);
    const QImage shown = slider->Widget()->grab().toImage();
    benchmark::DoNotOptimize(shown.constBits());
  }
}
BENCHMARK(BM_SliderPositionWithRepaint)->Unit(benchmark::kMicrosecond);

void BM_FiveDigitTimeUpdate(benchmark::State& state) {
  auto form = MakeForm(R"(object TForm
  object Panel: TPanel
    Left = 0
    Top = 0
    Width = 70
    Height = 25
    object Sign: TKoLEDDigit
      Left = 0
      DisplayType = ltMinus
    end
    object M10: TKoLEDDigit
      Left = 12
      MaxValue = 5
      ZeroBlank = True
      CascadeValues = True
      Connect = Sign
    end
    object M1: TKoLEDDigit
      Left = 24
      CascadeValues = True
      Connect = M10
    end
    object S10: TKoLEDDigit
      Left = 36
      MaxValue = 5
      CascadeValues = True
      Connect = M1
    end
    object S1: TKoLEDDigit
      Left = 48
      CascadeValues = True
      Connect = S10
    end
  end
end
)");
  auto* seconds = dynamic_cast<TKoLEDDigit*>(form->FindComponent("S1"));
  auto* panel = dynamic_cast<TControl*>(form->FindComponent("Panel"));
  std::int32_t t = 0;
  for (auto _ : state) {
    t = (t + 1) % 6000;
    seconds->SetValue((t / 60) * 100 + t % 60);
    const QImage shown = panel->Widget()->grab().toImage();
    benchmark::DoNotOptimize(shown.constBits());
  }
}
BENCHMARK(BM_FiveDigitTimeUpdate)->Unit(benchmark::kMicrosecond);

constexpr std::int32_t ListItemCount = 100000;

// A shown list view with two columns, as the library lists have.
TListView* MakeListView(TForm& form) {
  auto* list = new TListView(&form);
  list->SetParent(&form);
  list->SetBounds(0, 0, 300, 400);
  list->AddColumn()->SetWidth(200);
  list->AddColumn()->SetWidth(0);
  return list;
}

void FillList(TListView& list) {
  list.Items()->BeginUpdate();
  for (std::int32_t i = 0; i < ListItemCount; ++i) {
    TListItem* item = list.Items()->Add();
    item->SetCaption("Artist " + std::to_string(i));
    item->SetStateIndex(i % 9);
    item->SubItems()->Add(std::to_string(i));
  }
  list.Items()->EndUpdate();
}

void BM_ListViewAdd100k(benchmark::State& state) {
  auto form = MakeForm("object TForm\n  Width = 320\n  Height = 420\nend\n");
  for (auto _ : state) {
    TListView* list = MakeListView(*form);
    FillList(*list);
    benchmark::DoNotOptimize(list->Items()->Count());
    state.PauseTiming();
    delete list;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * ListItemCount);
}
BENCHMARK(BM_ListViewAdd100k)->Unit(benchmark::kMillisecond);

// Arg 0: each deletion shows at once; 1: inside BeginUpdate / EndUpdate.
void BM_ListViewDeleteFront100k(benchmark::State& state) {
  auto form = MakeForm("object TForm\n  Width = 320\n  Height = 420\nend\n");
  const bool bracketed = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    TListView* list = MakeListView(*form);
    FillList(*list);
    list->Items()->Item(0)->SetSelected(true);
    state.ResumeTiming();
    if (bracketed) list->Items()->BeginUpdate();
    while (list->Items()->Count() > 0) list->Items()->Delete(0);
    if (bracketed) list->Items()->EndUpdate();
    state.PauseTiming();
    delete list;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * ListItemCount);
}
BENCHMARK(BM_ListViewDeleteFront100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr std::int32_t GridRows = 100000;
constexpr std::int32_t GridCols = 36;

// The database viewer's grid: a heading row over the records, each cell's
// text made when it is drawn. Arg 0: a page down each time (wrapping at the
// end); 1: a jump to a far row, as a dragged thumb does.
void BM_OwnerDataGridScroll(benchmark::State& state) {
  auto form = MakeForm("object TForm\n  Width = 1000\n  Height = 700\nend\n");
  auto* grid = new TStringGrid(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1000, 700);
  grid->SetDefaultRowHeight(18);
  grid->SetOptions(grid->Options() + TGridOptions{goThumbTracking});
  grid->SetOwnerData(true);
  grid->OnGetCellText = [](TObject*, std::int32_t aCol, std::int32_t aRow, std::string& text) {
    if (aRow == 0) {
      text = "Field " + std::to_string(aCol);
      return;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, std::int64_t{aRow} * 100 + aCol).ptr;
    text.assign("Value ").append(digits, end);
  };
  grid->SetColCount(GridCols);
  grid->SetRowCount(1 + GridRows);
  QScrollBar* bar = grid->View()->verticalScrollBar();
  const bool jump = state.range(0) != 0;
  std::uint32_t seed = 7;
  std::int64_t steps = 0;
  for (auto _ : state) {
    if (jump) {
      seed = seed * 1103515245u + 12345u;
      bar->setValue(static_cast<int>(seed % static_cast<std::uint32_t>(bar->maximum() + 1)));
    } else {
      const int next = bar->value() + bar->pageStep();
      bar->setValue(next > bar->maximum() ? 0 : next);
    }
    const QImage shown = grid->Widget()->grab().toImage();
    benchmark::DoNotOptimize(shown.constBits());
    ++steps;
  }
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_OwnerDataGridScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
