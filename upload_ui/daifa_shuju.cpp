/*
 * Lists the data files still waiting to be sent, and lets the operator start or stop a re-send of
 * one file or delete files. Starting a re-send loads the file into one upload queue of channel 1
 * and starts a timer. Each timer tick compares the queue's size with the number loaded to show
 * progress, then checks the file's slot counts once the queue is empty to decide whether to delete
 * the file or keep it. A stopped re-send keeps the timer running until the stopped route is
 * released. The same code registers the dialog templates for both boards and for a second list
 * dialog, and sets up that dialog's columns.
 */
#include "upload_ui/daifa_shuju.h"

#include <cstdio>

#include "app/linked_dialog.h"
#include "app/queren.h"
#include "model/datafiles.h"
#include "model/helpers.h"
#include "platform/fs/fs.h"
#include "upload/pending_files.h"

using namespace platform::ui;
using D = CDaiFaShuJu;

namespace {

constexpr const char* kStartCaption = "开始发送";
constexpr const char* kStopCaption = "结束发送";
constexpr const char* kInUse = "错误！该试桩数据文件正在使用，无法删除！";
constexpr const char* kCancelled = "用户取消本次删除操作！";

// Both boards' layouts carry the same controls; the board without internal flash has a shorter list.
DialogTemplate PendingTemplate(int id, int listBottom) {
  DialogTemplate t;
  t.id = id;
  t.rect = {0, 0, kScreenWidth, kScreenHeight};
  // The layout follows the list's bottom edge: for 604 the status line spans 610 to 644 and the
  // buttons 650 to 722; for 560 they span 566 to 600 and 606 to 678.
  const int statusTop = listBottom + 6;
  const int buttonTop = statusTop + 40;
  t.controls.push_back({D::kTitle, ControlClass::Static, "待发数据", {10, 6, 1014, 52}, SS_CENTER | SS_CENTERIMAGE});
  t.controls.push_back({D::kList, ControlClass::List, "", {0, 58, kScreenWidth, listBottom},
                        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS});
  t.controls.push_back({D::kStatus, ControlClass::Static, "", {10, statusTop, 1014, statusTop + 34},
                        SS_CENTER | SS_CENTERIMAGE});
  const struct {
    int id;
    const char* caption;
  } buttons[] = {{D::kStartStop, kStartCaption}, {D::kDelete, "删除"}, {D::kDeleteAll, "删除全部"}, {D::kExit, "退出"}};
  // Buttons are 240 wide on a 254 step, so their left edges are 12, 266, 520 and 774, and the last
  // ends at 1014, the same right edge as the title and status.
  for (int i = 0; i < 4; ++i) {
    const int left = 12 + i * 254;
    t.controls.push_back({buttons[i].id, ControlClass::Button, buttons[i].caption,
                          {left, buttonTop, left + 240, buttonTop + 72}});
  }
  return t;
}

DialogTemplate ResendFrameTemplate() {
  DialogTemplate t;
  t.id = ShiZhuangBuFa::kTemplate;
  t.rect = {0, 0, kScreenWidth, kScreenHeight};
  t.controls.push_back({1289, ControlClass::Static, "试桩数据-待发数据", {10, 6, 1014, 52}, SS_CENTER | SS_CENTERIMAGE});
  t.controls.push_back({ShiZhuangBuFa::kList, ControlClass::List, "", {0, 58, kScreenWidth, 600},
                        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS});
  const char* captions[] = {"开始发送", "删除文件", "删除全部", "存储文件", "存储全部"};
  // Five buttons, 190 wide on a 203 step, with ids 1121 to 1125 in caption order; the last one
  // also ends at 1014.
  for (int i = 0; i < 5; ++i) {
    const int left = 12 + i * 203;
    t.controls.push_back({1121 + i, ControlClass::Button, captions[i], {left, 640, left + 190, 720}});
  }
  return t;
}

struct Column {
  const char* heading;
  int width;
};
// The size column stays hidden. The remaining count is wide enough for the damaged slots apart
// ("20(坏1)").
constexpr Column kColumns[] = {{"序号", 90}, {"文件名称", 470}, {"文件大小", 0}, {"创建日期", 270}, {"剩余", 170}};
constexpr int kRemainingColumn = 4;

// Always takes two ints; callers whose format has one placeholder pass 0 as the unused second.
// Output longer than the 128-byte buffer is cut short by snprintf.
std::string Format(const char* format, int a, int b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace

void RegisterUploadDialogs() {
  // The board 1 layout gets the taller list (bottom 604, against 560); the constructor below opens
  // the board 1 template.
  registerTemplate(PendingTemplate(D::kTemplateBoard1, 604));
  registerTemplate(PendingTemplate(D::kTemplateBoard0, 560));
  registerTemplate(ResendFrameTemplate());
  SetMonitorDialogFactory(MonitorSlot::CDaiFaShuJu, [] { return std::make_unique<CDaiFaShuJu>(); });
  SetMonitorDialogFactory(MonitorSlot::ShiZhuangBuFa, [] { return std::make_unique<ShiZhuangBuFa>(); });
}

// ---------------------------------------------------------------------------------------------------

CDaiFaShuJu::CDaiFaShuJu() : SettingsDialog(kTemplateBoard1, kStatus) {
  bindControl(kList, list_);
  onCommand(kStartStop, BN_CLICKED, [this] { OnStartStop(); });
  onCommand(kDelete, BN_CLICKED, [this] { OnDelete(); });
  onCommand(kDeleteAll, BN_CLICKED, [this] { OnDeleteAll(); });
  onCommand(kExit, BN_CLICKED, [this] { OnExit(); });
  on(WM_PAINT, [this](Message& m) { return EmptyOnPaint(m); });
  // Default handling runs first, and the list is refilled only on WA_ACTIVE, not on other
  // activation codes, so it reflects files added or removed while the window was hidden.
  on(WM_ACTIVATE, [this](Message& m) {
    defWindowProc(m);
    if (static_cast<int>(LOWORD(m.wParam)) == WA_ACTIVE) FillList();
    return LRESULT{0};
  });
  on(WM_TIMER, [this](Message& m) {
    if (static_cast<unsigned>(m.wParam) == kProgressTimer) OnProgress();
    return LRESULT{0};
  });
  // Single and double clicks both just record the list's selection mark; nothing is opened on a
  // double click.
  for (unsigned code : {NM_CLICK, NM_DBLCLK})
    onNotify(kList, code, [this](Notify&) {
      OnClickList();
      return LRESULT{0};
    });
}

bool CDaiFaShuJu::onInitDialog() {
  list_.setFont(Font::create(42, 300, "Tahoma"), false);
  for (int id : {kStartStop, kDelete, kDeleteAll, kExit})
    if (Window* w = getDlgItem(id)) w->setFont(Font::create(26, 700, "NULL"), false);
  if (Window* w = getDlgItem(kTitle)) w->setFont(Font::create(34, 300, "Tahoma"), false);
  if (Window* w = getDlgItem(kStatus)) w->setFont(Font::create(24, 300, "null"), false);
  list_.setExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // A window made again keeps its list's columns.
  for (int c = list_.columnCount(); c < 5; ++c)
    list_.insertColumn(c, kColumns[c].heading, LVCFMT_CENTER, kColumns[c].width);
  // With -1, FillList falls back to selecting the last row.
  selected_ = -1;
  FillList();
  return true;
}

std::string CDaiFaShuJu::DataRoot() const {
  const Parameter* c1 = Channel(1);
  // Channel 1's board flag picks the data root; 0 is used when channel 1 is absent.
  return GetDataRoot(c1 != nullptr ? c1->boardFlag.load() : 0);
}

bool CDaiFaShuJu::AnyTestRunning() const {
  for (Parameter* p : Chans())
    if (p != nullptr && p->testRunning.load() == 1) return true;
  return false;
}

bool CDaiFaShuJu::InUse(const std::string& path) const {
  // The file being sent is in use as well: its records are on their way.
  if (sending_ && platform::fs::samePath(path, sendingPath_)) return true;
  return upload::IsRunningTestFile(path, Chans().data());
}

void CDaiFaShuJu::SelectRow(int row) {
  if (row < 0 || row >= list_.getItemCount()) return;
  list_.setFocus();
  list_.setItemState(row, LVNI_SELECTED | LVNI_FOCUSED, LVNI_SELECTED | LVNI_FOCUSED);
  list_.ensureVisible(row);
  list_.setSelectionMark(row);
}

void CDaiFaShuJu::FillList() {
  // files_ is rebuilt in row order, so a row index is also an index into files_; the size column
  // is filled with an empty string.
  files_.clear();
  list_.deleteAllItems();
  const std::vector<upload::PendingFile> found = upload::ListPendingFiles(DataRoot(), Chans().data());
  for (const upload::PendingFile& f : found) {
    const int row = static_cast<int>(files_.size());
    list_.insertItem(row, std::to_string(row + 1));
    list_.setItemText(row, 1, f.name);
    list_.setItemText(row, 2, "");
    list_.setItemText(row, 3, upload::PendingTimeText(f.time));
    list_.setItemText(row, kRemainingColumn, upload::RemainingText(f));
    files_.push_back(f.name);
  }
  if (files_.empty()) {
    selected_ = -1;
  } else {
    // An out-of-range selection moves to the last row: with 3 files and selected_ 5, row 2 is
    // selected.
    if (selected_ < 0 || selected_ >= static_cast<int>(files_.size())) selected_ = static_cast<int>(files_.size()) - 1;
    SelectRow(selected_);
  }
  list_.invalidate();
}

// Whatever the list reports is stored as is; OnStartStop and OnDelete reject values outside files_
// and show a message.
void CDaiFaShuJu::OnClickList() { selected_ = list_.getSelectionMark(); }

void CDaiFaShuJu::OnStartStop() {
  if (files_.empty()) return;
  if (selected_ < 0 || selected_ >= static_cast<int>(files_.size())) {
    SetStatus("请选中要打开的文件！", true);
    return;
  }
  Parameter* c1 = Channel(1);
  if (c1 == nullptr) return;
  // The route is rounded half up: an item value of 2.6 becomes 3.1 and then 3.
  const int route = static_cast<int>(c1->ParameterList.item(56) + 0.5f);
  if (sending_) {
    // Stop: the file keeps what was not sent. The timer watches on until the route has nothing of the
    // re-send outstanding, and the file is kept until then.
    upload::StopResend(*c1, route);
    stoppedRoute_ = route;
    releasing_ = true;
    selectedName_.clear();
    EndSending();
    SetStatus("", false);
    return;
  }
  const std::string name = files_[static_cast<std::size_t>(selected_)];
  sendingRow_ = selected_;
  const std::string path = DataRoot() + name;
  if (!FileExists(path)) {
    SetStatus("文件不存在，请重新打开该页面!", true);
    SelectRow(selected_);
    return;
  }
  if (AnyTestRunning()) {
    SetStatus("测试正在进行，无法进行发送！", true);
    SelectRow(selected_);
    return;
  }
  selectedName_ = name;
  sendingPath_ = path;
  // ResendQueueOf chooses queue 0 or 1 from the route and the name; the count StartResend loads
  // becomes the total that OnProgress counts down from.
  const int which = upload::ResendQueueOf(route, name);
  releasing_ = false;  // the start ends any keep of a stopped re-send
  const int loaded = upload::StartResend(*c1, path, which);
  if (which == 0) initialBuiltIn_ = loaded;
  if (which == 1) initialBox_ = loaded;
  emptyTicks_ = 0;
  sending_ = true;
  // From here on the timer drives OnProgress, which alone ends the sending state when the queue
  // runs empty.
  setTimer(kProgressTimer, kProgressMs);
  setDlgItemText(kStartStop, kStopCaption);
}

void CDaiFaShuJu::EndSending() {
  sending_ = false;
  sendingPath_.clear();
  emptyTicks_ = 0;
  setDlgItemText(kStartStop, kStartCaption);
}

void CDaiFaShuJu::OnProgress() {
  Parameter* c1 = Channel(1);
  if (c1 == nullptr) return;
  // When not sending, the timer is killed at once unless a stopped re-send is still releasing; in
  // that case it is killed only after EndStoppedResend reports true.
  if (!sending_) {
    if (!releasing_ || upload::EndStoppedResend(*c1, stoppedRoute_)) {
      releasing_ = false;
      killTimer(kProgressTimer);
    }
    return;
  }
  const int route = static_cast<int>(c1->ParameterList.item(56) + 0.5f);
  const int which = upload::ResendQueueOf(route, selectedName_);
  // No queue for this route and name: the tick does nothing and the next one tries again.
  if (which < 0) return;
  const bool builtIn = which == 0;
  const int size = upload::QueueSize(*c1, which);
  const int initial = builtIn ? initialBuiltIn_ : initialBox_;
  const char* module = builtIn ? "内置模块" : "外置模块";
  if (size > 0) {
    emptyTicks_ = 0;
    // The shown number is the record now going out: with 20 loaded and 20 left it shows 1/20, and
    // with 5 left it shows 16/20.
    std::string text = Format(builtIn ? "内置模块正在发送%d/%d！" : "外置模块正在发送%d/%d！", initial - size + 1, initial);
    bool red = false;
    for (std::size_t row = 0; row < files_.size(); ++row)
      if (files_[row] == selectedName_) list_.setItemText(static_cast<int>(row), kRemainingColumn, std::to_string(size));
    // Box statuses are 10 above the built-in ones (13, 17, 15 against 3, 7, 5), so one switch
    // serves both. A dropped status (4 or 14) keeps the progress text.
    const int code = builtIn ? c1->uploadStatus.load() : c1->boxStatus.load() - 10;
    switch (code) {
      case 3: text = std::string(module) + "未登记！", red = true; break;
      case 7: text = std::string(module) + "流水号未备案！", red = true; break;
      case 5:
      case 6: text = std::string(module) + "传输出现故障！", red = true; break;
      default: break;
    }
    SetStatus(text, red);
    return;
  }
  // The queue is empty. An answer still being handled (the route is not ready yet) is waited for.
  if ((builtIn ? c1->moduleReady.load() : c1->boxReady.load()) == 0) return;
  JDQFile::QueueSlotCounts counts;
  int unsent = 0;
  // unsent stays 0 when the file no longer exists, and becomes -1 when its slots cannot be
  // counted. A -1 leads to the interrupted message without a count.
  if (platform::fs::isFile(sendingPath_))
    unsent = JDQFile::CountQueueSlots(sendingPath_, counts, Chans().data()) ? counts.unsent : -1;
  if (unsent == 0 && counts.damaged > 0) {
    // Every record is sent; the damaged slots, which are never sent, keep the file for the operator.
    SetStatus(std::string(module) + Format("发送完毕，%d条损坏数据未发送！", counts.damaged, 0), true);
  } else if (unsent == 0) {
    SetStatus(std::string(module) + "发送完毕！", false);
    // The file is deleted only when every slot was sent and none is damaged.
    if (platform::fs::isFile(sendingPath_)) upload::DeletePendingFile(sendingPath_, Chans().data());
  } else {
    // The module dropped records it had not taken (0x04, 0x07): the file keeps them. One more tick
    // first, so that an acceptance between its removal from the queue and its mark in the file is not
    // taken for a drop.
    if (++emptyTicks_ < 2) return;
    SetStatus(unsent > 0 ? std::string(module) + Format("发送中断，剩余%d条数据未发送！", unsent, 0)
                         : std::string(module) + "发送中断，数据未发送完毕！",
              true);
  }
  // Every path that reaches this point ends the sending state and rebuilds the list, so the file's
  // new remaining count or its removal shows.
  killTimer(kProgressTimer);
  EndSending();
  FillList();
}

void CDaiFaShuJu::OnDelete() {
  if (files_.empty()) return;
  if (selected_ < 0 || selected_ >= static_cast<int>(files_.size())) {
    SetStatus(selectedName_ + "请选中要删除的文件！", true);
    return;
  }
  const std::string name = files_[static_cast<std::size_t>(selected_)];
  const std::string path = DataRoot() + name;
  // A file that is being sent or that belongs to a running test is refused before any confirmation
  // is asked.
  if (InUse(path)) {
    SetStatus(kInUse, true);
  } else if (AskConfirmation("确定删除" + name + "文件？\r\n该操作将永久删除所选文件！", this)) {
    if (upload::DeletePendingFile(path, Chans().data()))
      SetStatus(name + "文件删除成功", false);
    else
      SetStatus(name + "文件删除失败", true);
  } else {
    SetStatus(kCancelled, false);
  }
  FillList();
}

void CDaiFaShuJu::OnDeleteAll() {
  if (files_.empty()) return;
  SetStatus("", false);
  // The loop runs over this copy of the names and refreshes the list only afterwards. In-use files
  // are skipped silently, so if every file is skipped, neither message is shown and the status
  // stays empty.
  const std::vector<std::string> listed = files_;
  if (!AskConfirmation("确认要删除全部文件吗？", this)) {
    FillList();
    SetStatus(kCancelled, false);
    return;
  }
  bool deleted = false, failed = false;
  for (const std::string& name : listed) {
    const std::string path = DataRoot() + name;
    if (InUse(path)) continue;
    if (upload::DeletePendingFile(path, Chans().data()))
      deleted = true;
    else
      failed = true;
  }
  FillList();
  if (failed)
    SetStatus("部分文件删除失败！", true);
  else if (deleted)
    SetStatus("文件全部删除成功！", false);
}

void CDaiFaShuJu::OnExit() {
  // Exit is refused only while sending_ is set; a stopped re-send that is still releasing does not
  // block it.
  if (sending_) {
    SetStatus("请先结束发送！", true);
    return;
  }
  HideAndShowLinkedDialog(*this, Linked(MonitorSlot::ShiZhuangMuLu));
}

// ---------------------------------------------------------------------------------------------------

bool ShiZhuangBuFa::onInitDialog() {
  const char* headings[] = {"序号", "流水号", "桩号", "测试日期", "待发条数"};
  const int widths[] = {90, 250, 250, 250, 160};
  // As in CDaiFaShuJu, only missing columns are added, so a dialog made again does not get
  // duplicate columns.
  for (int c = list_.columnCount(); c < 5; ++c) list_.insertColumn(c, headings[c], LVCFMT_CENTER, widths[c]);
  return true;
}
