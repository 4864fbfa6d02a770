/*
 * Implements the program's modal yes/no box, registers its template and those of QuXian and
 * CMessageBox, and offers AskConfirmation as the one-call way to ask. The question reaches the box
 * through the global g_strPrompt: AskConfirmation stores it and builds a queren, and onInitDialog
 * reads it back, so the global must be set before doModal. onInitDialog checks the question's tail
 * against the cyclic lateral standard codes. On a match it cuts the code off, leaves only yes
 * enabled, and starts a one-second timer whose OnTimer counts countdown_ down and ends the box
 * with IDOK.
 */
#include "app/queren.h"

#include "app/widgets.h"
#include "model/standard_codes.h"
#include "platform/ui/controls.h"

using namespace platform::ui;

// Shown by a queren that runs without any caller having set a question first.
std::string g_strPrompt = "您确定?";

namespace {

constexpr int kGroup = 1255;
constexpr int kQuestion = 1009;
constexpr int kYes = 1121;
constexpr int kNo = 1122;
constexpr int kFocusSink = 1010;
constexpr int kCancelText = 1011;
constexpr unsigned kCountdownTimer = 1;

// Compares raw bytes, so a tag matches only as exact trailing bytes of the question.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last two characters of a text (the whole text when it is shorter).
std::string lastTwo(const std::string& s) {
  // Counts characters, not bytes, and cuts at the byte length of the leading n-2 characters, so a
  // multi-byte character is never split.
  const int n = Utf8Length(s);
  if (n <= 2) return s;
  const std::string head = Utf8Prefix(s, n - 2);
  return s.substr(head.size());
}

// Registered during static initialisation. No sits on the left and yes on the right, both under
// the centred question.
TemplateRegistration regQueren{DialogTemplate{
    queren::kTemplate,
    {162, 194, 862, 574},
    WS_BORDER,
    "",
    0,
    0,
    {
        {kGroup, ControlClass::Button, "系统提示：", {10, 4, 686, 370}, BS_GROUPBOX},
        {kQuestion, ControlClass::Static, "", {30, 50, 666, 250}, SS_CENTER | SS_CENTERIMAGE},
        {kNo, ControlClass::Button, "取消", {60, 260, 300, 350}},
        {kYes, ControlClass::Button, "确定", {390, 260, 630, 350}},
        {kFocusSink, ControlClass::Edit, "确认", {30, 240, 60, 250}, ES_READONLY, false},
        {kCancelText, ControlClass::Static, "取消", {70, 240, 100, 250}, 0, false},
    }}};

TemplateRegistration regQuXian{
    DialogTemplate{QuXian::kTemplate, {232, 229, 792, 539}, WS_BORDER, "", 15, 0, {}}};

TemplateRegistration regMessage{DialogTemplate{CMessageBox::kTemplate,
                                               {162, 214, 862, 554},
                                               WS_BORDER,
                                               "",
                                               0,
                                               0,
                                               {
                                                   {1009, ControlClass::Static, "", {20, 20, 680, 220},
                                                    SS_CENTER | SS_CENTERIMAGE, true, true, 32, 500},
                                                   {IDOK, ControlClass::Button, "确定", {230, 240, 470, 325}, 0,
                                                    true, true, 40, 700},
                                               }}};

}  // namespace

// Codes are tried in list order and the first suffix match wins. Because the match is on digits
// only, a question ending "…A35" matches a code 35 and also a code 5, whichever the list reaches
// first.
std::string SelfConfirmingTag(const std::string& question) {
  for (int code : kCyclicLateralStandards) {
    const std::string tag = std::to_string(code);
    if (endsWith(question, tag)) return tag;
  }
  return {};
}

queren::queren() : Dialog(kTemplate) {
  // Yes ends with IDOK and no with IDCANCEL, which is the value AskConfirmation tests.
  onCommand(kYes, BN_CLICKED, [this] { endDialog(IDOK); });
  onCommand(kNo, BN_CLICKED, [this] { endDialog(IDCANCEL); });
  // Only one timer id is ever set on this box, so every tick goes to the countdown.
  on(WM_TIMER, [this](Message& m) {
    defWindowProc(m);
    OnTimer();
    return LRESULT{0};
  });
  on(WM_ACTIVATE, [this](Message& m) {
    defWindowProc(m);
    if (LOWORD(m.wParam) == WA_ACTIVE) {
      // No button holds the focus, so a stray key press answers nothing.
      if (auto* sink = item<Edit>(kFocusSink)) {
        sink->setFocus();
        sink->setSel(0, -1);
      }
    }
    return LRESULT{0};
  });
}

bool queren::onInitDialog() {
  getDlgItem(kGroup)->setFont(Font::create(40));
  getDlgItem(kQuestion)->setFont(Font::create(36));
  getDlgItem(kYes)->setFont(Font::create(46, 700));
  getDlgItem(kNo)->setFont(Font::create(46, 700));

  const std::string prompt = g_strPrompt;
  // tag_ becomes the matched code for a self-confirming question, or else the question's last two
  // characters.
  tag_ = SelfConfirmingTag(prompt);
  selfConfirming_ = !tag_.empty();
  if (!selfConfirming_) tag_ = lastTwo(prompt);
  if (selfConfirming_) {
    setTimer(kCountdownTimer, 1000);
    // Drops the tag's bytes from the end: "Start? 35" with tag "35" shows "Start? ".
    setDlgItemText(kQuestion, prompt.substr(0, prompt.size() - tag_.size()));
    getDlgItem(kYes)->enableWindow(true);
    getDlgItem(kNo)->enableWindow(false);
  } else {
    setDlgItemText(kQuestion, prompt);
    getDlgItem(kYes)->enableWindow(true);
    getDlgItem(kNo)->enableWindow(true);
  }
  // Trace: the ticks turn 5 into 4, 3, 2, 1 and 0, relabel yes each time, and at 0 end with IDOK
  // after about five seconds.
  countdown_ = 5;
  return true;
}

void queren::onCancel() {
  // A self-confirming box offers no "no".
  if (selfConfirming_) return;
  // Otherwise Escape or close behaves like pressing no.
  endDialog(IDCANCEL);
}

void queren::OnTimer() {
  if (!selfConfirming_) return;
  // The guard keeps the count from going below zero.
  if (countdown_ > 0) --countdown_;
  setDlgItemText(kYes, "确定" + std::to_string(countdown_));
  if (countdown_ <= 0) {
    killTimer(kCountdownTimer);
    endDialog(IDOK);
  }
}

bool AskConfirmation(const std::string& question, Window* owner) {
  // The global is read only in onInitDialog, so a later overwrite does not change a box already
  // shown.
  g_strPrompt = question;
  queren box;
  return box.doModal(owner) == IDOK;
}

CMessageBox::CMessageBox(std::string text) : Dialog(kTemplate), text_(std::move(text)) {}

bool CMessageBox::onInitDialog() {
  // Sets the text here because the static 1009 exists only once the dialog's window is built.
  setDlgItemText(1009, text_);
  return true;
}
