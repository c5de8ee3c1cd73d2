// The message panel's cost per line a scan writes: Lines()->Add, ScrollToEnd
// and a repaint of the panel, as the main window does, on a memo that
// already holds the argument's number of lines. The cost must not grow with
// the lines already shown.
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/StringList.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Lines appended per timed batch; the memo goes back to its start size
// between batches, outside the timing.
constexpr std::int32_t kBatch = 100;

struct TFormDeleter {
  void operator()(TCustomForm* form) const { delete form; }
};

// The main window's message panel as its layout makes it.
std::unique_ptr<TForm, TFormDeleter> PanelForm() {
  std::unique_ptr<TForm, TFormDeleter> form(new TForm(Application));
  form->AfterConstruction(R"(object TForm
  Width = 800
  Height = 550
  object MessagePanel: TPanel
    Left = 150
    Top = 170
    Width = 500
    Height = 170
    BevelOuter = bvRaised
    BevelInner = bvLowered
    BevelWidth = 2
    object Messages: TMemo
      Align = alClient
      ReadOnly = True
      TabStop = False
    end
  end
end
)");
  form->Show();
  return form;
}

std::string FolderLine(std::int32_t i) {
  return "Scanning /home/listener/Music/Artist " + std::to_string(i % 997) + "/Album " + std::to_string(i);
}

std::string StartText(std::int32_t lines) {
  std::string text;
  for (std::int32_t i = 0; i < lines; ++i) text += FolderLine(i) + "\n";
  return text;
}

void BM_MemoAppend(benchmark::State& state) {
  auto form = PanelForm();
  auto* panel = dynamic_cast<TControl*>(form->FindComponent("MessagePanel"));
  auto* memo = dynamic_cast<TMemo*>(form->FindComponent("Messages"));
  const auto start = static_cast<std::int32_t>(state.range(0));
  const std::string startText = StartText(start);
  for (auto _ : state) {
    state.PauseTiming();
    memo->Lines()->SetText(startText);
    memo->ScrollToEnd();
    panel->Repaint();
    state.ResumeTiming();
    for (std::int32_t i = 0; i < kBatch; ++i) {
      memo->Lines()->Add(FolderLine(start + i));
      memo->ScrollToEnd();
      panel->Repaint();
    }
  }
  const auto lines = static_cast<double>(state.iterations() * kBatch);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["per_line"] = benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemoAppend)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
