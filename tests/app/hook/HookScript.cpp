/*
 * Turns the hook's script text into a list of TStep. LoadScript reads the file whole, and
 * ParseScript walks it line by line. ParseLine splits each line with SplitWords and looks up its
 * first word in kVerbs; that verb's Make reads the remaining words through a TArgs cursor. The
 * resulting closures (Act, Holds, Awaited, Missing) capture the parsed names and values, not
 * components, so forms and controls are looked up only when the step runs. wait and report pick
 * their kind from the kConditions and kProperties tables in the same way. Bad syntax raises
 * TScriptError, while problems found at run time are thrown as THookFailure from inside the
 * closures.
 */
#include "app/hook/HookScript.h"

#include "app/forms/MainForm.h"
#include "app/hook/HookFiles.h"
#include "app/hook/HookInput.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StringList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace hook {

namespace {

using namespace std::chrono_literals;

// How long a wait without a time-out of its own waits.
constexpr std::chrono::milliseconds kDefaultTimeout = 10s;

// No escaping is done, so a quote inside the text shows as it is.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The words of one line after the verb, taken in order.
class TArgs {
public:
  explicit TArgs(std::vector<std::string> words) : FWords(std::move(words)) {}

  // FAt is the cursor into FWords, and every Take moves it one word on; Empty means every word has
  // been used.
  bool Empty() const { return FAt == FWords.size(); }
  bool NextIsNumber() const { return !Empty() && IsNumber(FWords[FAt]); }
  // When the words are used up, the error names what was expected, for example "missing NAME".
  std::string Take(const char* what) {
    if (Empty()) throw TScriptError(std::string("missing ") + what);
    return FWords[FAt++];
  }
  std::int32_t TakeNumber(const char* what) {
    const std::string word = Take(what);
    if (!IsNumber(word)) throw TScriptError(std::string(what) + " is not a number: " + Quoted(word));
    // IsNumber has already checked that the whole word is a decimal int32, so an overlong word
    // such as 99999999999 is rejected above with the script's own message.
    return std::stoi(word);
  }
  // Called after a verb's last argument, so a verb with fixed arguments rejects any extra word.
  void End() const {
    if (!Empty()) throw TScriptError("unexpected " + Quoted(FWords[FAt]));
  }

private:
  static bool IsNumber(const std::string& word) {
    std::int32_t value = 0;
    const char* end = word.data() + word.size();
    const auto [at, error] = std::from_chars(word.data(), end, value);
    // from_chars accepts a leading '-' but not '+' or blanks, and at == end rejects trailing text,
    // so "12px" is not a number while "-5" is.
    return !word.empty() && error == std::errc() && at == end;
  }

  std::vector<std::string> FWords;
  std::size_t FAt = 0;
};

// Holds stays empty, which is how the runner tells an action from a wait.
TStep Action(std::function<void()> act) {
  TStep step;
  step.Act = std::move(act);
  return step;
}

// Shift words: "shift", "ctrl", "alt".
bool TakeModifier(const std::string& word, Qt::KeyboardModifiers& modifiers) {
  if (word == "shift")
    modifiers |= Qt::ShiftModifier;
  else if (word == "ctrl")
    modifiers |= Qt::ControlModifier;
  else if (word == "alt")
    modifiers |= Qt::AltModifier;
  else
    return false;
  return true;
}

// Every remaining word must be a modifier; a repeated one, such as "shift shift", just sets the
// same flag again.
Qt::KeyboardModifiers Modifiers(TArgs& args) {
  Qt::KeyboardModifiers modifiers;
  while (!args.Empty()) {
    const std::string word = args.Take("word");
    if (!TakeModifier(word, modifiers)) throw TScriptError("unknown word " + Quoted(word));
  }
  return modifiers;
}

// [X Y] [left|right|middle] [shift] [ctrl] [alt]
TMouseAction MouseAction(TArgs& args) {
  TMouseAction action;
  // X and Y can only be the first two words. In "12 left", X is taken and then "left" fails as Y;
  // a number after a button word fails as an unknown word.
  if (args.NextIsNumber()) {
    const std::int32_t x = args.TakeNumber("X");
    action.At = QPoint(x, args.TakeNumber("Y"));
  }
  while (!args.Empty()) {
    const std::string word = args.Take("word");
    // Fields that no word sets keep the TMouseAction defaults, and a later button word overrides
    // an earlier one ("left right" gives right).
    if (word == "left")
      action.Button = Qt::LeftButton;
    else if (word == "right")
      action.Button = Qt::RightButton;
    else if (word == "middle")
      action.Button = Qt::MiddleButton;
    else if (!TakeModifier(word, action.Modifiers))
      throw TScriptError("unknown word " + Quoted(word));
  }
  return action;
}

// Deliver is fixed per verb at compile time. Presses is set for press and click, the two verbs
// that put a button down.
template <void (*Deliver)(TControl&, const TMouseAction&), bool Presses = false>
TStep MouseStep(TArgs& args) {
  const std::string name = args.Take("NAME");
  const TMouseAction action = MouseAction(args);
  // The control is looked up each time the step runs, so it only has to exist and show by then.
  TStep step = Action([name, action] { Deliver(*ShowingControl(name), action); });
  if (Presses) {
    // Sent at once, the press (and the keys after it) would overtake the
    // activation the window system still has to deliver.
    step.Awaited = [name] { return AwaitPressActivation(*ShowingControl(name)); };
    step.Timeout = kDefaultTimeout;
  }
  return step;
}

// A missing component is a run-time failure (THookFailure), not a script error, because it is only
// checked while a step runs.
TComponent& Named(const std::string& name) {
  TComponent* component = FindNamed(name);
  if (component == nullptr) throw THookFailure("no component " + Quoted(name) + " on the forms");
  return *component;
}

bool IsShowing(const std::string& name) {
  // A missing name or a component that is not a control counts as not showing, so "wait hidden"
  // holds for something that does not exist.
  auto* control = dynamic_cast<TControl*>(FindNamed(name));
  return control != nullptr && control->Showing();
}

std::vector<std::string> MessageLines() {
  std::vector<std::string> lines;
  // With no main form or no message panel there are no lines, so "wait message" keeps waiting
  // instead of failing at once.
  if (MainForm == nullptr || MainForm->Messages == nullptr) return lines;
  const TStringList& shown = *MainForm->Messages->Lines();
  for (std::int32_t i = 0; i < shown.Count(); ++i) lines.push_back(shown[i]);
  return lines;
}

// Line breaks and tabs written visibly, so that a value stays on its line.
std::string OneLine(const std::string& text) {
  // For example, a caption holding a, CR, LF, b comes out as the six characters a\r\nb.
  std::string out;
  for (const char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

std::string YesNo(bool value) { return value ? "true" : "false"; }

TControl& AsControl(TComponent& component) {
  auto* control = dynamic_cast<TControl*>(&component);
  if (control == nullptr) throw THookFailure(Quoted(component.Name()) + " is not a control");
  return *control;
}

// The caption, or the text of an edit, memo or combo box.
std::string CaptionOf(TComponent& c) {
  // The edit, memo and combo box are checked before the Caption fallback. Any other component that
  // is not a control throws through AsControl.
  if (auto* edit = dynamic_cast<TEdit*>(&c)) return edit->Text();
  if (auto* memo = dynamic_cast<TCustomMemo*>(&c)) return memo->Text();
  if (auto* combo = dynamic_cast<TComboBox*>(&c)) return combo->Text();
  return AsControl(c).Caption();
}

// ---- wait: what it waits for ----

struct TCondition {
  std::string_view Name;
  // Sets the step's Holds and Missing from the words after the condition.
  void (*Make)(TArgs& args, TStep& step);
};

// The Holds closures ignore the elapsed time they are given; only "wait ms" uses it. Time-outs are
// handled by the runner.
constexpr TCondition kConditions[] = {
    {"message",
     [](TArgs& args, TStep& step) {
       const std::string text = args.Take("TEXT");
       step.Holds = [text](auto) {
         for (const std::string& line : MessageLines())
           if (line.find(text) != std::string::npos) return true;
         return false;
       };
       step.Missing = [text] {
         std::string shown;
         for (const std::string& line : MessageLines()) shown += (shown.empty() ? "" : ", ") + Quoted(line);
         return "no line containing " + Quoted(text) + " on the message panel (" +
                (shown.empty() ? std::string("it is empty") : "it shows " + shown) + ")";
       };
     }},
    {"visible",
     [](TArgs& args, TStep& step) {
       const std::string name = args.Take("NAME");
       step.Holds = [name](auto) { return IsShowing(name); };
       step.Missing = [name] { return Quoted(name) + " is not showing"; };
     }},
    {"hidden",
     [](TArgs& args, TStep& step) {
       const std::string name = args.Take("NAME");
       step.Holds = [name](auto) { return !IsShowing(name); };
       step.Missing = [name] { return Quoted(name) + " is still showing"; };
     }},
    {"caption",
     [](TArgs& args, TStep& step) {
       const std::string name = args.Take("NAME");
       // TEXT is a single word, so a caption with blanks must be written in double quotes.
       const std::string text = args.Take("TEXT");
       // A component that is not there fails the wait at once.
       step.Holds = [name, text](auto) { return CaptionOf(Named(name)) == text; };
       step.Missing = [name, text] {
         return "the caption of " + Quoted(name) + " is " + Quoted(OneLine(CaptionOf(Named(name)))) + ", not " +
                Quoted(OneLine(text));
       };
     }},
    {"file",
     [](TArgs& args, TStep& step) {
       const std::string path = args.Take("PATH");
       // A relative path is resolved against the program's working directory at each tick.
       step.Holds = [path](auto) { return std::filesystem::exists(path); };
       step.Missing = [path] { return "no file " + Quoted(path); };
     }},
};

TStep WaitStep(TArgs& args) {
  TStep step;
  const std::string what = args.Take("what to wait for");
  // A pause gets no Timeout, which stays zero, so it can never fail. "wait ms 250" holds on the
  // first tick at least 250 ms after the wait began.
  if (what == "ms") {
    const std::chrono::milliseconds pause(args.TakeNumber("N"));
    args.End();
    step.Holds = [pause](std::chrono::milliseconds waited) { return waited >= pause; };
    return step;
  }
  const auto* condition = std::find_if(std::begin(kConditions), std::end(kConditions),
                                       [&](const TCondition& c) { return c.Name == what; });
  if (condition == std::end(kConditions)) throw TScriptError("unknown condition " + Quoted(what));
  condition->Make(args, step);
  // The optional MS follows the condition's own words, as in "wait visible OkBtn 500"; without it
  // the wait gets 10 s.
  step.Timeout = args.Empty() ? kDefaultTimeout : std::chrono::milliseconds(args.TakeNumber("MS"));
  args.End();
  // Zero would mean "never fails" in TStep, so a script cannot switch a condition's time-out off
  // this way.
  if (step.Timeout.count() <= 0) throw TScriptError("MS must be above 0");
  return step;
}

// ---- report: what it reads back ----

struct TProperty {
  std::string_view Name;
  std::string (*Read)(TComponent& component);
};

// Left, top, width and height.
std::string BoundsText(const TRect& r) {
  // For example, a rect from (10,20) to (110,70) gives "10 20 100 50".
  return std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Width()) + " " +
         std::to_string(r.Height());
}

// The screen that holds the middle of the control (the primary one when
// none does).
TRect ScreenOf(TControl& control) {
  // The centre is taken in client coordinates and mapped to the screen; the first monitor whose
  // bounds hold it is chosen.
  const TPoint middle = control.ClientToScreen(Point(control.Width() / 2, control.Height() / 2));
  for (std::int32_t i = 0; i < Screen->MonitorCount(); ++i)
    if (PtInRect(Screen->MonitorBounds(i), middle)) return Screen->MonitorBounds(i);
  return Screen->MonitorBounds(0);
}

constexpr TProperty kProperties[] = {
    {"caption", CaptionOf},
    {"bounds", [](TComponent& c) { return BoundsText(AsControl(c).BoundsRect()); }},
    {"screen", [](TComponent& c) { return BoundsText(ScreenOf(AsControl(c))); }},
    {"enabled", [](TComponent& c) { return YesNo(AsControl(c).Enabled()); }},
    {"visible", [](TComponent& c) { return YesNo(AsControl(c).Showing()); }},
    {"checked",
     [](TComponent& c) {
       // Works for any control derived from TButtonControl; anything else fails when the step
       // runs.
       auto* box = dynamic_cast<TButtonControl*>(&c);
       if (box == nullptr) throw THookFailure(Quoted(c.Name()) + " has no check mark");
       return YesNo(box->Checked());
     }},
};

TStep ReportStep(TArgs& args) {
  const std::string first = args.Take("TEXT");
  // A single word is plain text, so "report caption" alone writes the line "caption". Only two
  // words select a property.
  if (args.Empty()) return Action([first] { Report(first); });
  const auto* property = std::find_if(std::begin(kProperties), std::end(kProperties),
                                      [&](const TProperty& p) { return p.Name == first; });
  if (property == std::end(kProperties)) throw TScriptError("unknown property " + Quoted(first));
  const std::string name = args.Take("NAME");
  args.End();
  return Action([property, name] {
    // The property pointer refers to the constexpr table, which lives as long as the program.
    Report(std::string(property->Name) + " " + name + " = " + OneLine(property->Read(Named(name))));
  });
}

// ---- time: the local time of day ----

// "HH:MM" or "HH:MM:SS" as seconds after midnight; raises TScriptError.
std::int32_t ClockSeconds(const std::string& word) {
  std::int32_t parts[3] = {0, 0, 0};
  std::size_t count = 0;
  std::size_t at = 0;
  // Traced for "7:05": part "7" gives parts[0]=7, then "05" gives parts[1]=5 at the end of the
  // word. The result is 7*3600+5*60 = 25500. "07:5" fails because every part after the first needs
  // two digits.
  while (count < 3) {
    const std::size_t colon = std::min(word.find(':', at), word.size());
    const std::string part = word.substr(at, colon - at);
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[count]);
    // The check on the first character rejects the '-' that from_chars would accept, so "-1:00" is
    // a format error.
    if (part.empty() || part.size() > 2 || part[0] < '0' || part[0] > '9' || error != std::errc() ||
        end != part.data() + part.size() ||
        (count > 0 && part.size() != 2))
      break;
    ++count;
    if (colon == word.size()) {
      // A lone hour such as "12" is not a time. A fourth part, as in "1:02:03:04", leaves the loop
      // after three and ends in the format error below.
      if (count < 2) break;
      // Range is checked only on a complete time, so "24:00" and "12:60" fail here with their own
      // message.
      if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) throw TScriptError("no such time of day: " + Quoted(word));
      return parts[0] * 3600 + parts[1] * 60 + parts[2];
    }
    at = colon + 1;
  }
  throw TScriptError("a time is HH:MM or HH:MM:SS: " + Quoted(word));
}

// Today at that time of day, then on at the real clock's speed.
TLocalTimeSource ClockFrom(std::int32_t seconds) {
  using namespace std::chrono;
  const TSystemTime today = SystemLocalTime();
  std::tm start{};
  start.tm_year = today.wYear - 1900;
  start.tm_mon = today.wMonth - 1;
  start.tm_mday = today.wDay;
  start.tm_hour = seconds / 3600;
  start.tm_min = seconds / 60 % 60;
  start.tm_sec = seconds % 60;
  // -1 lets mktime decide whether daylight saving applies on that date.
  start.tm_isdst = -1;
  const system_clock::time_point base = system_clock::from_time_t(std::mktime(&start));
  const steady_clock::time_point set = steady_clock::now();
  // Each call adds the steady time since set, so a change to the system clock does not move the
  // program's time. Ninety seconds after "time 07:00" it reads 07:01:30.
  return [base, set] {
    return LocalTimeOf(base + duration_cast<system_clock::duration>(steady_clock::now() - set));
  };
}

TStep TimeStep(TArgs& args) {
  if (args.Empty()) {
    return Action([] {
      TSystemTime now;
      // Reads the program's local time through GetLocalTime when the step runs, not when it is
      // parsed.
      GetLocalTime(now);
      char text[24];
      std::snprintf(text, sizeof text, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
      Report(std::string("time = ") + text);
    });
  }
  const std::int32_t seconds = ClockSeconds(args.Take("HH:MM[:SS]"));
  args.End();
  // ClockFrom is called inside the action, so "today" and the steady starting point are taken when
  // the step runs.
  return Action([seconds] { SetLocalTimeSource(ClockFrom(seconds)); });
}

// ---- the verbs ----

struct TVerb {
  std::string_view Name;
  // The words after the verb, for error messages.
  std::string_view Usage;
  // Makes the step from the words after the verb; raises TScriptError when
  // they do not fit.
  TStep (*Make)(TArgs& args);
};

// The table's order only shows in the list of verbs that an unknown verb reports.
constexpr TVerb kVerbs[] = {
    {"press", "NAME [X Y] [left|right|middle] [shift] [ctrl] [alt]", MouseStep<MousePress, true>},
    {"release", "NAME [X Y] [left|right|middle] [shift] [ctrl] [alt]", MouseStep<MouseRelease>},
    {"click", "NAME [X Y] [left|right|middle] [shift] [ctrl] [alt]", MouseStep<MouseClick, true>},
    {"move", "NAME [X Y] [shift] [ctrl] [alt]", MouseStep<MouseMoveTo>},
    {"key", "KEY [shift] [ctrl] [alt]",
     [](TArgs& args) {
       const std::string name = args.Take("KEY");
       const int key = KeyCode(name);
       // KeyCode gives 0 for a name it does not know.
       if (key == 0) throw TScriptError("unknown key " + Quoted(name));
       const Qt::KeyboardModifiers modifiers = Modifiers(args);
       return Action([key, modifiers] { KeyStroke(key, modifiers); });
     }},
    {"type", "TEXT",
     [](TArgs& args) {
       const std::string text = args.Take("TEXT");
       args.End();
       return Action([text] { TypeText(text); });
     }},
    {"wait", "message TEXT [MS] | visible NAME [MS] | hidden NAME [MS] | caption NAME TEXT [MS] | file PATH [MS] | ms N",
     WaitStep},
    {"shot", "NAME [COMPONENT]",
     [](TArgs& args) {
       const std::string name = args.Take("NAME");
       const std::string of = args.Empty() ? std::string() : args.Take("COMPONENT");
       args.End();
       // Checked while parsing, so a script with shots but no folder ends with status 2 before the
       // program starts.
       if (Env("TUNEBARN_HOOK_SHOTS").empty()) throw TScriptError("no shots folder (TUNEBARN_HOOK_SHOTS)");
       // A slash is refused so the picture stays inside the shots folder.
       if (name.find('/') != std::string::npos) throw TScriptError("a shot's NAME is a file name: " + Quoted(name));
       return Action([name, of] {
         QWidget* widget = of.empty() ? MainForm->Widget() : ShowingControl(of)->Widget();
         if (!SaveShot(*widget, name)) throw THookFailure("the shot " + Quoted(name) + " could not be saved");
       });
     }},
    {"report", "TEXT | caption NAME | enabled NAME | visible NAME | checked NAME | bounds NAME | screen NAME",
     ReportStep},
    {"time", "[HH:MM[:SS]]", TimeStep},
    {"ready", "",
     [](TArgs& args) {
       args.End();
       return Action([] { WriteReady(); });
     }},
    {"quit", "",
     [](TArgs& args) {
       args.End();
       TStep step = Action([] {
         // The step fails while any modal window is open, instead of sending a close that window's
         // loop would get in the way of.
         if (TCustomForm* modal = ModalForm())
           throw THookFailure("the main window cannot be closed while " + Quoted(modal->Name()) + " is open");
         // The window manager's close, as the user's close button sends it.
         QCloseEvent close;
         // sendEvent delivers the event synchronously, so the close handling has run by the time
         // the action returns.
         QApplication::sendEvent(MainForm->Widget(), &close);
       });
       // Last makes the runner stop after this step, so any steps written after quit never run.
       step.Last = true;
       return step;
     }},
};

TStep ParseLine(const std::string& line) {
  std::vector<std::string> words = SplitWords(line);
  // ParseScript passes only non-blank lines, and any non-blank character starts a word, so words
  // has at least one element.
  const std::string verbName = words.front();
  const auto* verb =
      std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const TVerb& v) { return v.Name == verbName; });
  if (verb == std::end(kVerbs)) {
    std::string names;
    for (const TVerb& v : kVerbs) names += std::string(names.empty() ? "" : ", ") + std::string(v.Name);
    throw TScriptError("unknown verb " + Quoted(verbName) + " (verbs: " + names + ")");
  }
  words.erase(words.begin());
  TArgs args(std::move(words));
  try {
    return verb->Make(args);
  } catch (const TScriptError& e) {
    // For example, "type" with no text gives "type: missing TEXT (type TEXT)", and ParseScript
    // then puts "line N: " in front.
    throw TScriptError(std::string(verb->Name) + ": " + e.what() + " (" + std::string(verb->Name) +
                       (verb->Usage.empty() ? "" : " ") + std::string(verb->Usage) + ")");
  }
}

// '\r' counts as blank, so the trailing CR of CRLF files neither makes a line non-blank nor ends
// up in a word.
bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

} // namespace

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  // Only called with at < line.size(); each caller checks that first.
  const auto blank = [&] { return line[at] == ' ' || line[at] == '\t' || line[at] == '\r'; };
  while (at < line.size()) {
    if (blank()) {
      ++at;
      continue;
    }
    std::string word;
    if (line[at] != '"') {
      while (at < line.size() && !blank()) word += line[at++];
    } else {
      for (++at;; ++at) {
        if (at >= line.size()) throw TScriptError("a quote is not closed");
        if (line[at] == '"') break;
        if (line[at] == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) ++at;
        word += line[at];
      }
      // Skips the closing quote. The quote ends the word even with no blank after it, so "ab"cd
      // gives the two words ab and cd.
      ++at;
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<TStep> ParseScript(const std::string& text) {
  std::vector<TStep> steps;
  std::istringstream in(text);
  std::string line;
  // Skipped lines are counted too, so the numbers in errors match the lines of the file.
  for (std::int32_t number = 1; std::getline(in, line); ++number) {
    // A comment line is one whose first non-blank character is '#'; a '#' later in a line is part
    // of a word. A line with no '#' never matches, since npos cannot equal the position of its
    // first character.
    if (IsBlank(line) || line.find_first_not_of(" \t") == line.find('#')) continue;
    try {
      TStep step = ParseLine(line);
      step.LineNumber = number;
      step.Line = line;
      steps.push_back(std::move(step));
    } catch (const TScriptError& e) {
      throw TScriptError("line " + std::to_string(number) + ": " + e.what());
    }
  }
  return steps;
}

std::vector<TStep> LoadScript(const std::string& file) {
  // Binary mode keeps any CR characters, which SplitWords and IsBlank then treat as blanks.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TScriptError("the script " + Quoted(file) + " cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseScript(text.str());
}

} // namespace hook
