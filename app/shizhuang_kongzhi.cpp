/*
 * Builds and runs the test-control panel for the channel the main window currently shows. Each
 * button handler checks the channel's state and asks the operator through AskConfirmation, then
 * acts through the testcontrol helpers or a ChannelProcedure. Button captions and enabled states
 * carry the panel's view of the channel: RefreshOnActivate rebuilds them from tc::StateOf on every
 * activation and starts the status timer, and the start, end, pause and preload handlers change
 * them as they go. Five timers share OnTimer: two silence the buzzer, one hides the panel, one
 * steps the self-test, and one refreshes the pump and signal texts each second.
 */
#include "app/shizhuang_kongzhi.h"

#include "app/queren.h"
#include "model/datafiles.h"
#include "model/helpers.h"
#include "platform/fs/fs.h"

using namespace platform::ui;
namespace tc = testcontrol;

namespace {

// Both boards' templates carry the same controls at the same places.
DialogTemplate ControlTemplate(int id) {
  DialogTemplate t;
  t.id = id;
  // Covers the whole screen. Both template ids get identical contents, so the two boards' dialogs
  // differ only by id.
  t.rect = {0, 0, kScreenWidth, kScreenHeight};
  const std::uint32_t group = BS_GROUPBOX;
  t.controls = {
      {1310, ControlClass::Static, "试桩控制", {20, 8, 1004, 56}, SS_CENTER | SS_CENTERIMAGE},
      {1293, ControlClass::Button, "试验状态", {20, 60, 1004, 300}, group},
      {1010, ControlClass::Static, "试桩未开始", {40, 96, 984, 288}, SS_CENTER | SS_CENTERIMAGE},
      {1126, ControlClass::List, "", {40, 96, 984, 288}, LVS_REPORT | LVS_NOCOLUMNHEADER | WS_BORDER, false},
      {1294, ControlClass::Button, "手动控制", {20, 308, 504, 568}, group},
      {1274, ControlClass::Button, "本级重做", {40, 344, 256, 448}, 0, true, false},
      {1275, ControlClass::Button, "手动记录", {268, 344, 484, 448}, 0, true, false},
      {1271, ControlClass::Button, "加载下一级", {40, 456, 256, 560}, 0, true, false},
      {1272, ControlClass::Button, "卸载下一级", {268, 456, 484, 560}, 0, true, false},
      {1295, ControlClass::Button, "测试控制", {520, 308, 1004, 568}, group},
      {1276, ControlClass::Button, "系统自检", {540, 344, 756, 448}},
      {1277, ControlClass::Button, "开始预压", {768, 344, 984, 448}},
      {1278, ControlClass::Button, "开始试验", {540, 456, 756, 560}},
      {1279, ControlClass::Button, "暂停试验", {768, 456, 984, 560}, 0, true, false},
      {1296, ControlClass::Button, "软件版本", {20, 576, 504, 660}, group},
      {1011, ControlClass::Static, "", {40, 604, 484, 652}, SS_CENTERIMAGE},
      {1273, ControlClass::Button, "油泵强停", {540, 584, 756, 660}},
      {1125, ControlClass::Button, "退出", {768, 584, 984, 660}},
      {1205, ControlClass::Static, "", {20, 676, 1004, 756}, SS_RIGHT | SS_CENTERIMAGE},
      {1012, ControlClass::Static, "", {0, 0, 10, 10}, 0, false},
      {1008, ControlClass::Static, "试桩控制", {0, 0, 10, 10}, 0, false},
      {1009, ControlClass::Static, "试验状态:", {0, 0, 10, 10}, 0, false},
      {1032, ControlClass::Static, "开始测试", {0, 0, 10, 10}, 0, false},
      {1033, ControlClass::Static, "结束测试", {0, 0, 10, 10}, 0, false},
      {1034, ControlClass::Static, "手动记录", {0, 0, 10, 10}, 0, false},
      {1035, ControlClass::Static, "GPRS测试", {0, 0, 10, 10}, 0, false},
      {1036, ControlClass::Static, "软件更新", {0, 0, 10, 10}, 0, false},
  };
  return t;
}

void registerTemplates() {
  registerTemplate(ControlTemplate(ShiZhuangKongZhi::kTemplateBoard1));
  registerTemplate(ControlTemplate(ShiZhuangKongZhi::kTemplateBoard0));
}

// The dialog's fonts, made once and kept for the whole run.
struct Fonts {
  // Built on the first fonts() call.
  Font a = Font::create(34, 0, "宋体");
  Font b = Font::create(20, 700, "NULL");
  Font c = Font::create(44, 0, "宋体");
  Font d = Font::create(26, 0, "宋体");
  Font e = Font::create(24, 0, "NULL");
  Font f = Font::create(32, 0, "NULL");
};
const Fonts& fonts() {
  // The object is never deleted, so the fonts stay valid for every dialog built during the run and
  // are not destroyed at exit.
  static const Fonts* f = new Fonts();
  return *f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

Color SelfTestList::StatusColor(int status) {
  // Any status other than 0 and 2, including unexpected values, gets dark green.
  if (status == 0) return RGB(255, 0, 0);
  if (status == 2) return RGB(0, 0, 0);
  return RGB(0, 90, 0);
}

std::optional<Color> SelfTestList::itemTextColor(int row, int) const {
  // items_ refers to the self-test's own line vector, so colours follow the live lines. A row past
  // its end gets no override.
  if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) return std::nullopt;
  return StatusColor(items_[static_cast<std::size_t>(row)].status);
}

// What the procedure shows while the dialog works it: questions through the confirmation dialog, the
// main window's texts where the dialog has a main window, but never the main window's pump text.
class ShiZhuangKongZhi::ProcedurePort : public frontend::MainWindowPort {
 public:
  explicit ProcedurePort(ShiZhuangKongZhi& dlg) : dlg_(dlg) {}
  void showSignalLevel(int level) override {
    // Each call is dropped when the dialog's parent does not implement MainWindowPort.
    if (auto* w = main()) w->showSignalLevel(level);
  }
  void showWiredState(int state) override {
    if (auto* w = main()) w->showWiredState(state);
  }
  void setLinkLabel(const std::string& text) override {
    if (auto* w = main()) w->setLinkLabel(text);
  }
  void messageBox(const std::string& text) override {
    if (auto* w = main()) w->messageBox(text);
  }
  // Yes maps to 1 and no to 2, and the box is owned by the dialog rather than the main window.
  int confirm(const std::string& question) override { return AskConfirmation(question, &dlg_) ? 1 : 2; }
  void setControlText(int id, const std::string& text) override {
    if (id == 1038) return;
    if (auto* w = main()) w->setControlText(id, text);
  }
  void showControl(int id, bool visible) override {
    if (id == 1038) return;
    if (auto* w = main()) w->showControl(id, visible);
  }
  int shownReportPage() const override {
    if (auto* w = main()) return w->shownReportPage();
    // Page 0 is used when there is no main window to ask.
    return 0;
  }

 private:
  // The parent is looked up on each call, so the port follows the dialog's current parent.
  frontend::MainWindowPort* main() const { return dynamic_cast<frontend::MainWindowPort*>(dlg_.parent()); }
  ShiZhuangKongZhi& dlg_;
};

// ---------------------------------------------------------------------------------------------------

ShiZhuangKongZhi::ShiZhuangKongZhi() : MonitorDialog(kTemplateBoard1), list_(selfTest_.selfTestItems) {
  // Initialising a function-local static runs registerTemplates once, however many dialogs are
  // constructed.
  static const bool registered = (registerTemplates(), true);
  (void)registered;
  // Binding lets list_ draw its rows with SelfTestList::itemTextColor.
  bindControl(kList, list_);

  onCommand(kExit, BN_CLICKED, [this] { OnBnClickedExit(); });
  onCommand(kSelfTest, BN_CLICKED, [this] { OnBnClickedSelfTest(); });
  onCommand(kPreload, BN_CLICKED, [this] { OnBnClickedPreload(); });
  onCommand(kStartEnd, BN_CLICKED, [this] { OnBnClickedStartTest(); });
  onCommand(kPause, BN_CLICKED, [this] { OnBnClickedPause(); });
  onCommand(kPumpStop, BN_CLICKED, [this] { OnBnClickedPumpStop(); });
  onCommand(kRedo, BN_CLICKED, [this] { OnBnClickedRedoLevel(); });
  onCommand(kManual, BN_CLICKED, [this] { OnBnClickedManualRecord(); });
  onCommand(kLoadNext, BN_CLICKED, [this] { OnBnClickedLoadNext(); });
  onCommand(kUnloadNext, BN_CLICKED, [this] { OnBnClickedUnloadNext(); });
  on(WM_TIMER, [this](Message& m) {
    OnTimer(static_cast<unsigned>(m.wParam));
    return LRESULT{0};
  });
  // Every activation rebuilds the panel from the channel's current state.
  on(WM_ACTIVATE, [this](Message& m) {
    defWindowProc(m);
    if (static_cast<int>(LOWORD(m.wParam)) == WA_ACTIVE) RefreshOnActivate();
    return LRESULT{0};
  });
  // Only the message static is recoloured: red when messageIsError_ is set, blue otherwise.
  on(WM_CTLCOLOR, [this](Message& m) {
    defWindowProc(m);
    CtlColor& c = CtlColor::of(m);
    if (c.kind == CTLCOLOR_STATIC && c.control && c.control->id() == kMessage)
      c.dc->setTextColor(messageIsError_ ? RGB(255, 0, 0) : RGB(0, 0, 255));
    return LRESULT{0};
  });
}

// Defined out of line because ProcedurePort is incomplete in the header, and std::unique_ptr needs
// a complete type where it is destroyed.
ShiZhuangKongZhi::~ShiZhuangKongZhi() = default;

bool ShiZhuangKongZhi::onInitDialog() {
  const Fonts& f = fonts();
  for (int id : {1008, 1009, 1010, 1011, kSelfTest, kPreload, kStartEnd, kPause, kRedo, kManual, kLoadNext,
                 kUnloadNext})
    if (Window* w = getDlgItem(id)) w->setFont(f.a, false);
  if (Window* w = getDlgItem(kStateText)) w->setFont(f.c, false);
  for (int id : {1293, 1294, 1295, 1296, kMessage})
    if (Window* w = getDlgItem(id)) w->setFont(f.b, false);
  list_.setFont(f.d, false);
  if (Window* w = getDlgItem(kTitle)) w->setFont(f.e, false);
  for (int id : {kPumpStop, kExit})
    if (Window* w = getDlgItem(id)) w->setFont(f.f, false);
  // One 600-wide column with grid lines, on the face colour, so the rows read as a plain log.
  list_.setExtendedStyle(list_.getExtendedStyle() | LVS_EX_GRIDLINES);
  list_.insertColumn(0, "信息", LVCFMT_LEFT, 600);
  list_.setBkColor(kColorFace);
  list_.setTextBkColor(kColorFace);
  return true;
}

Font ShiZhuangKongZhi::fontOf(int id) const {
  if (Window* w = getDlgItem(id)) return w->getFont();
  // A missing control yields a default Font.
  return Font();
}

frontend::ChannelProcedure& ShiZhuangKongZhi::procedure() {
  // A procedure handed over through SetProcedure always wins, even one set after the dialog's own
  // procedure was built.
  if (procedure_ != nullptr) return *procedure_;
  if (!ownProcedure_) {
    ownPort_ = std::make_unique<ProcedurePort>(*this);
    // Missing channels fall back: channel 1 to the current channel, and channels 2 and 3 to
    // whatever channel 1 resolved to. With only channel 1 present, all three references name it.
    Parameter* c1 = Channel(1) ? Channel(1) : channel();
    Parameter* c2 = Channel(2) ? Channel(2) : c1;
    Parameter* c3 = Channel(3) ? Channel(3) : c1;
    // Built once and reused, so pause and pump state stay in one procedure across calls.
    ownProcedure_ = std::make_unique<frontend::ChannelProcedure>(*c1, *c2, *c3, *ownPort_, nullptr);
  }
  return *ownProcedure_;
}

float ShiZhuangKongZhi::route() const {
  const Parameter* c1 = Channel(1) ? Channel(1) : channel();
  // 0 when no channel exists.
  return c1 ? c1->ParameterList.item(56) : 0.0f;
}

int ShiZhuangKongZhi::shownPage() const {
  if (auto* w = dynamic_cast<frontend::MainWindowPort*>(parent())) return w->shownReportPage();
  return 0;
}

bool ShiZhuangKongZhi::ask(const std::string& question) { return AskConfirmation(question, this); }

void ShiZhuangKongZhi::setMessage(const std::string& text, bool error) {
  // The flag is set before the text so the WM_CTLCOLOR handler already sees it during the repaint.
  // invalidate repaints even when the text is unchanged, so a colour change alone still shows.
  messageIsError_ = error;
  setDlgItemText(kMessage, text);
  if (Window* w = getDlgItem(kMessage)) w->invalidate();
}

void ShiZhuangKongZhi::showLinked(MonitorSlot slot) {
  MonitorDialog* d = Linked(slot);
  // A linked dialog that is missing or has no window is skipped silently.
  if (d != nullptr && d->exists()) d->showWindow(SW_SHOW);
}

void ShiZhuangKongZhi::enable(int id, bool on) {
  if (Window* w = getDlgItem(id)) w->enableWindow(on);
}

// The state text and the self-test list share one rectangle, so showing one hides the other.
void ShiZhuangKongZhi::showStateText(const std::string& text) {
  caption(kStateText, text);
  if (Window* w = getDlgItem(kStateText)) w->showWindow(SW_SHOW);
  list_.showWindow(SW_HIDE);
}

void ShiZhuangKongZhi::setRunningButtons() {
  caption(kStartEnd, "结束试验");
  caption(kPause, "暂停试验");
  caption(kManual, "手动记录");
  for (int id : {kStartEnd, kPause, kRedo, kManual, kLoadNext}) enable(id, true);
  for (int id : {kSelfTest, kPreload, kUnloadNext}) enable(id, false);
  showStateText("试验进行中......");
}

void ShiZhuangKongZhi::setIdleButtons() {
  caption(kPreload, "开始预压");
  caption(kStartEnd, "开始试验");
  caption(kPause, "暂停试验");
  caption(kManual, "手动记录");
  for (int id : {kStartEnd, kSelfTest, kPreload}) enable(id, true);
  for (int id : {kPause, kRedo, kManual, kLoadNext, kUnloadNext}) enable(id, false);
  showStateText("试验未开始");
}

void ShiZhuangKongZhi::applyLevelButtons(const Parameter& p) {
  const tc::LevelButtons b = tc::LevelButtonsOf(p);
  // A negative field leaves that button as it is. 1 enables it, and any other value disables it.
  if (b.loadNext >= 0) enable(kLoadNext, b.loadNext == 1);
  if (b.unloadNext >= 0) enable(kUnloadNext, b.unloadNext == 1);
}

// ---------------------------------------------------------------------------------------------------

void ShiZhuangKongZhi::OnBnClickedExit() {
  // Exit only hides the panel and stops the status refresh. The next activation restarts it.
  killTimer(kStatusTimer);
  showWindow(SW_HIDE);
}

void ShiZhuangKongZhi::OnBnClickedStartTest() {
  Parameter* p = channel();
  // Ignored while a pre-load runs. Otherwise the same button starts an idle test or ends a running
  // one.
  if (p == nullptr || p->preloadRunning.load() != 0) return;
  if (p->testRunning.load() == 0) StartTest();
  else EndTest();
}

// Another channel runs a test of this name: one started while the card was out keeps its file in the
// program folder, beside a set-up of the same name on the card, and both would keep their copies under
// the one name in "Backup\" (each setting the other's aside at every reading).
bool ShiZhuangKongZhi::nameRunsOnAnotherChannel(const Parameter& p) const {
  const int board = p.boardFlag.load();
  // Both paths are built with this channel's board flag, so only copies landing in the same backup
  // place count.
  const std::string copy = JDQFile::BackupPathFor(p.testFilePath, board);
  for (int n = 1; n <= 3; ++n) {
    const Parameter* other = Channel(n);
    // Channels that are missing, are this one, or are not running with value 1 are skipped.
    if (other == nullptr || other == &p || other->testRunning.load() != 1) continue;
    if (platform::fs::samePath(JDQFile::BackupPathFor(other->testFilePath, board), copy)) return true;
  }
  return false;
}

int ShiZhuangKongZhi::StartTest() {
  Parameter* p = channel();
  if (p == nullptr) return 0;
  // Returns 1 for a test that is already running, so callers see it as started.
  if (p->testRunning.load() != 0) return 1;
  if (!tc::HasStartEntries(*p)) {
    setMessage("请正确输入流水号，桩号，当前控载值！", true);
    return 0;
  }
  // An existing data file or a clash of backup names refuses the start. Yes opens the directory
  // dialog and no opens the project information dialog, and both return 0.
  if (tc::IsFileMissing(p->testFilePath) == 0 || nameRunsOnAnotherChannel(*p)) {
    const bool yes = ask("该桩号流水号已存在，\r\n请先将原始数据拷出并删除\r\n否则无法开始试验！");
    showWindow(SW_HIDE);
    showLinked(yes ? MonitorSlot::ShiZhuangMuLu : MonitorSlot::GongChengXinXi);
    return 0;
  }
  setMessage("", false);
  const int board = p->boardFlag.load();
  const tc::StorageCounts counts = tc::CountStorageFiles(board);
  // Warn lets the start go on with a red notice. AskToClean goes on only after the operator agrees
  // and the backup folder is removed.
  switch (tc::JudgeBackupFiles(counts.backupFiles)) {
    case tc::BackupVerdict::Fine:
      break;
    case tc::BackupVerdict::Warn:
      setMessage("存储器上的备份文件过多，请及时整理！", true);
      break;
    case tc::BackupVerdict::AskToClean:
      if (!ask("备份文件个数已经达到上限!\r\n确认后开始清理存储器上的备份文件。")) {
        setMessage("无法开始，请先清理备份文件！", true);
        return 0;
      }
      tc::RemoveBackupFolder(board);
      break;
  }
  const tc::DataVerdict data = tc::JudgeDataFiles(counts.dataFiles);
  // Refuse always ends the start. Yes leads to the directory dialog, no leaves a red message.
  if (data == tc::DataVerdict::Refuse) {
    if (ask("数据文件个数已经达到上限!\r\n请先清理存储器上的文件。")) {
      showWindow(SW_HIDE);
      showLinked(MonitorSlot::ShiZhuangMuLu);
    } else {
      setMessage("无法开始，请先清理数据文件！", true);
    }
    return 0;
  }
  if (!tc::BeginTest(*p)) {
    setMessage("无法创建试验数据文件，请检查存储卡！", true);
    return 0;
  }
  setRunningButtons();
  BuzzerOn();
  // Beeps for one second. The panel hides itself after three seconds unless the data-file warning
  // is shown, so the warning stays readable.
  setTimer(kStartBeepTimer, 1000);
  if (data == tc::DataVerdict::StartWithWarning) setMessage("存储器上的数据文件过多，请及时清理！", true);
  else setTimer(kHideTimer, 3000);
  return 1;
}

void ShiZhuangKongZhi::EndTest() {
  Parameter* p = channel();
  // Only a test whose running flag is exactly 1 can be ended, and only after the operator
  // confirms.
  if (p == nullptr || p->testRunning.load() != 1) return;
  if (!ask("结束试验后则无法恢复本次试验\r\n确定要结束试验吗？")) return;
  tc::FinishTestFromDialog(*p, route());
  setIdleButtons();
  for (int id : {1033, 1034})
    if (Window* w = getDlgItem(id)) w->invalidate();
  invalidate();
  setMessage("本次试桩已经结束。", false);
  BuzzerOn();
  // Reuses the start-beep timer to silence the buzzer after a second.
  setTimer(kStartBeepTimer, 1000);
}

void ShiZhuangKongZhi::OnBnClickedManualRecord() {
  // The caption chooses the mode: with the record caption a reading is taken, and with either
  // displacement-memory caption the press goes to DisplacementMemory.
  if (getDlgItemText(kManual) == "手动记录") {
    // Disabled before recording. The manual-beep case in OnTimer is what turns it back on.
    enable(kManual, false);
    ManualRecord();
  } else {
    DisplacementMemory();
  }
}

void ShiZhuangKongZhi::ManualRecord() {
  Parameter* p = channel();
  if (p == nullptr || p->testRunning.load() == 0) return;
  // When all three conditions hold, the reading is taken without the buzzer and its timer.
  const bool levelOnly = p->nextReadingText == frontend::kNoReadingText && p->pumpForcedStop.load() == 64 &&
                         (p->loadingPhase.load() == 1 || p->loadingPhase.load() == 5);
  if (!levelOnly) {
    BuzzerOn();
    setTimer(kManualBeepTimer, 1000);
  }
  tc::ManualRecord(*p, route(), shownPage());
}

void ShiZhuangKongZhi::OnBnClickedPause() { TogglePause(); }

void ShiZhuangKongZhi::TogglePause() {
  Parameter* p = channel();
  if (p == nullptr || p->testRunning.load() != 1) return;
  // The captions below follow the paused flag after the call, not the press, so they match
  // whatever the procedure did.
  procedure().TogglePause(*p);
  if (p->paused.load() != 0) {
    caption(kPause, "恢复试验");
    caption(kManual, "位移记忆");
    for (int id : {kSelfTest, kPreload, kRedo, kLoadNext, kUnloadNext}) enable(id, false);
    enable(kManual, true);
    showStateText("试验暂停");
  } else {
    caption(kPause, "暂停试验");
    caption(kManual, "手动记录");
    for (int id : {kSelfTest, kPreload}) enable(id, false);
    for (int id : {kRedo, kManual}) enable(id, true);
    applyLevelButtons(*p);
    showStateText("试验进行中......");
  }
  // Clears the text but keeps the current colour flag.
  setMessage("", messageIsError_);
}

void ShiZhuangKongZhi::OnBnClickedPumpStop() {
  // Toggles the pump stop straight away, without asking.
  if (Parameter* p = channel()) procedure().TogglePumpStop(*p);
}

void ShiZhuangKongZhi::OnBnClickedPreload() { TogglePreload(); }

void ShiZhuangKongZhi::TogglePreload() {
  Parameter* p = channel();
  if (p == nullptr) return;
  if (p->preloadRunning.load() != 0) {
    if (!ask("确定结束预压？")) return;
    // The buttons go idle before the pre-load is ended.
    setIdleButtons();
    tc::EndPreload(*p);
    return;
  }
  // A pre-load is opened through its own dialog, and only while no test runs.
  if (p->testRunning.load() == 0) showLinked(MonitorSlot::ShiZhuangYuYa);
}

void ShiZhuangKongZhi::DisplacementMemory() {
  Parameter* p = channel();
  if (p == nullptr) return;
  // First press: yes captures every displacement and pins this channel, no clears any pending
  // memory. Either way the caption changes so the next press completes the step.
  if (getDlgItemText(kManual) == "位移记忆") {
    if (ask("确认进行位移记忆？\r\n该操作将记忆所有位移")) {
      setMessage("调表完成后按“记忆中..”键完成操作！", true);
      rememberedDisplacements_ = tc::CurrentDisplacements(*p);
      memoryPending_ = true;
      memoryChannel_ = p;
    } else {
      memoryPending_ = false;
    }
    caption(kManual, "记忆中..");
    return;
  }
  // The gauges are re-set: each channel goes on from its remembered displacement.
  if (memoryPending_ && memoryChannel_ == p) tc::ApplyDisplacementMemory(*p, rememberedDisplacements_);
  memoryPending_ = false;
  tc::WriteCorrectionHeaders(*p);
  // The file's header texts are rewritten only for a running test with a path, and only while
  // fileLoaded is 0.
  if (!p->testFilePath.empty() && p->testRunning.load() == 1 && p->fileLoaded.load() == 0)
    JDQFile::UpdateAllHeaderTexts(p->testFilePath, 31, p->testRecords, *p);
  setMessage("调表完成！", false);
  caption(kManual, "位移记忆");
}

void ShiZhuangKongZhi::OnBnClickedRedoLevel() {
  Parameter* p = channel();
  // Each level action is checked before asking, so a refused action shows no question.
  if (p == nullptr || !tc::CanRedoLevel(*p)) return;
  if (ask("确定本级重做？")) tc::RedoLevel(*p);
}

void ShiZhuangKongZhi::OnBnClickedLoadNext() {
  Parameter* p = channel();
  if (p == nullptr || !tc::CanLoadNext(*p)) return;
  if (!ask("确定加载下一级？")) return;
  // The level request runs through procedure(), so a procedure handed over by the main window gets
  // it.
  tc::LoadNext(*p, [this](Parameter& q) { return procedure().RequestNextLevel(q); });
}

void ShiZhuangKongZhi::OnBnClickedUnloadNext() {
  Parameter* p = channel();
  if (p == nullptr || !tc::CanUnloadNext(*p)) return;
  if (ask("确定卸载下一级？")) tc::UnloadNext(*p);
}

// ---------------------------------------------------------------------------------------------------

void ShiZhuangKongZhi::OnBnClickedSelfTest() {
  Parameter* p = channel();
  if (p == nullptr || p->preloadRunning.load() != 0) return;
  if (Window* w = getDlgItem(kStateText)) w->showWindow(SW_HIDE);
  list_.showWindow(SW_SHOW);
  setMessage("正在进行系统自检...", true);
  // The channel is pinned so that later ticks keep testing it even if the shown channel changes.
  selfTestChannel_ = p;
  selfTest_.Start(*p, route());
  syncList();
  setTimer(kSelfTestTimer, 1000);
}

// Trims surplus rows from the end, rewrites only changed texts, and appends new rows. A list of 5
// rows with 3 lines loses rows 4 and 3 and keeps 3 rows.
void ShiZhuangKongZhi::syncList() {
  const auto& items = selfTest_.selfTestItems;
  const int n = static_cast<int>(items.size());
  while (list_.getItemCount() > n) list_.deleteItem(list_.getItemCount() - 1);
  for (int row = 0; row < n; ++row) {
    const std::string& text = items[static_cast<std::size_t>(row)].text;
    if (row < list_.getItemCount()) {
      if (list_.getItemText(row, 0) != text) list_.setItemText(row, 0, text);
    } else {
      list_.insertItem(row, text);
    }
  }
  // Scrolls so the newest line is in view.
  if (n > 0) list_.ensureVisible(n - 1);
  list_.invalidate();
}

void ShiZhuangKongZhi::OnTimer(unsigned id) {
  switch (id) {
    case kStartBeepTimer:
      BuzzerOff();
      killTimer(kStartBeepTimer);
      break;
    case kManualBeepTimer:
      BuzzerOff();
      enable(kManual, true);
      killTimer(kManualBeepTimer);
      break;
    case kHideTimer:
      showWindow(SW_HIDE);
      killTimer(kHideTimer);
      break;
    case kSelfTestTimer: {
      Parameter* p = selfTestChannel_ ? selfTestChannel_ : channel();
      Parameter* system = Channel(1) ? Channel(1) : p;
      // Tick returning false ends the self-test. The list is still synced once more so the last
      // lines show.
      if (p == nullptr || !selfTest_.Tick(*p, *system)) {
        killTimer(kSelfTestTimer);
        setMessage("系统自检完成！", false);
      }
      syncList();
      break;
    }
    case kStatusTimer: {
      Parameter* p = channel();
      if (p == nullptr) break;
      if (p->pumpForcedStop.load() == 64) caption(kPumpStop, "油泵强停");
      else caption(kPumpStop, p->pumpCommand.load() > 0 ? "油泵工作" : "油泵停止");
      // The signal text is read from channel 1 when it exists, as in RefreshOnActivate.
      const std::string signal = (Channel(1) ? Channel(1) : p)->signalText.get();
      const std::string shown = getDlgItemText(kMessage);
      // A signal line replaces the message only when the message is empty or shows the self-test
      // completion, so other notices are not overwritten.
      if (!signal.empty() && (shown.empty() || shown == "系统自检完成！"))
        setMessage(tc::SignalLine(signal), messageIsError_);
      // A stable level that waits for the operator takes the next level by hand.
      if (tc::StateOf(*p) == tc::ChannelState::Running && p->procedure.waitingAfterStable != 0)
        applyLevelButtons(*p);
      break;
    }
    default:
      break;
  }
}

void ShiZhuangKongZhi::RefreshOnActivate() {
  Parameter* p = channel();
  if (p == nullptr) return;
  // The module's signal is system-wide: channel 1 asks for it.
  Parameter* system = Channel(1) ? Channel(1) : p;
  // The request flag is raised and the old text cleared, so the status timer shows only a fresh
  // answer.
  system->signalRequest.store(1);
  system->signalText.clear();
  caption(kTitle, tc::TitleText(*p));
  // Any self-test in progress is stopped and its list emptied on every activation.
  killTimer(kSelfTestTimer);
  selfTest_.Clear();
  syncList();

  switch (tc::StateOf(*p)) {
    case tc::ChannelState::Running:
      showStateText("试验进行中......");
      caption(kStartEnd, "结束试验");
      caption(kPause, "暂停试验");
      caption(kManual, "手动记录");
      for (int id : {kStartEnd, kPause, kManual, kRedo}) enable(id, true);
      for (int id : {kPreload, kSelfTest}) enable(id, false);
      applyLevelButtons(*p);
      break;
    case tc::ChannelState::Paused:
      showStateText("试验暂停");
      caption(kStartEnd, "结束试验");
      caption(kPause, "恢复试验");
      caption(kManual, "位移记忆");
      for (int id : {kStartEnd, kPause, kManual}) enable(id, true);
      for (int id : {kPreload, kSelfTest, kRedo, kLoadNext, kUnloadNext}) enable(id, false);
      break;
    case tc::ChannelState::Preloading:
      showStateText("预压中......");
      caption(kStartEnd, "开始试验");
      caption(kPreload, "结束预压");
      caption(kPause, "暂停试验");
      enable(kPreload, true);
      for (int id : {kStartEnd, kPause, kSelfTest, kManual, kRedo, kLoadNext, kUnloadNext}) enable(id, false);
      break;
    case tc::ChannelState::NotStarted:
      showStateText("试验未开始");
      caption(kStartEnd, "开始试验");
      caption(kPreload, "开始预压");
      caption(kPause, "暂停试验");
      for (int id : {kStartEnd, kPreload, kSelfTest}) enable(id, true);
      for (int id : {kPause, kManual, kRedo, kLoadNext, kUnloadNext}) enable(id, false);
      break;
  }
  caption(kVersion, tc::VersionText(*p));
  caption(kEdition, tc::EditionCode(*p));
  setMessage("", messageIsError_);
  // Restarts the once-a-second status refresh that Exit stopped.
  setTimer(kStatusTimer, 1000);
}

// ---------------------------------------------------------------------------------------------------

void ShiZhuangKongZhi::BuzzerOn() {
  const Parameter* p = channel();
  // Board flag 1 is used when there is no channel.
  buzzer_.on(p != nullptr ? p->boardFlag.load() : 1);
}

void ShiZhuangKongZhi::BuzzerOff() { buzzer_.off(); }
