// Shows every control of the kit in every state, in the light appearance on
// the left and the dark one on the right. With --screenshot FILE it writes
// the window to FILE and quits; --page N picks one of the pages.

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/ControlLayer.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorControlGroup.h"
#include "app/chrome/EditorHeaderSurface.h"
#include "app/chrome/EditorHoverAnimation.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorResetButton.h"
#include "app/chrome/EditorSectionSurface.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/EditorToolDock.h"
#include "app/chrome/EditorToolbar.h"
#include "app/chrome/EditorWorkspaceSurfaces.h"
#include "app/chrome/HandCursorPopUpButton.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/chrome/KeycapBadge.h"
#include "app/chrome/RedactionPreview.h"
#include "app/chrome/ScreenshotPresentationButton.h"
#include "app/chrome/ShortcutRecorder.h"
#include "app/chrome/SidebarChoiceButton.h"
#include "platform/appearance/AppearanceManager.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

using namespace quillmark;

namespace {

enum class State { normal, hover, pressed, selected, disabled };
// The order here is the order of the picture's columns. buildColumn counts to 5 by hand in two
// loops, so a new state needs those bounds raised as well as a case in stateName and applyState.
const State kStates[] = {State::normal, State::hover, State::pressed, State::selected,
                         State::disabled};

const char* stateName(State state) {
  switch (state) {
    case State::normal:
      return "normal";
    case State::hover:
      return "hover";
    case State::pressed:
      return "pressed";
    case State::selected:
      return "selected";
    case State::disabled:
      return "disabled";
  }
  // Reached only by a value outside the enumeration; the empty text keeps the label valid.
  return "";
}

// Puts a button into a state for the picture.
void applyState(SidebarChoiceButton& button, State state) {
  switch (state) {
    case State::normal:
      break;
    case State::hover:
      // Called directly, so the hover look does not depend on a real pointer or an active window,
      // which the tracking area would ask for.
      button.mouseEntered();
      // Shown at the settled size of a once-pulse.
      if (auto* layer = ControlLayer::of(button)) {
        // The running animation goes first, so that it cannot keep changing the size; the fixed
        // transform then holds the button at 1.04 for a repeatable picture.
        layer->removeAnimation(EditorHoverAnimation::key);
        layer->setTransform(EditorHoverAnimation::scaleTransform(button, 1.04));
      }
      break;
    case State::pressed:
      // Shows the pressed look only: Qt emits neither pressed nor clicked for setDown.
      button.setDown(true);
      break;
    case State::selected:
      button.setState(true);
      break;
    case State::disabled:
      button.setEnabled(false);
      break;
  }
}

using Factory = std::function<QWidget*(State)>;

// One line of the grid. `make` is called once for each state and has to return a new control each
// time, because a widget can sit in only one grid cell.
struct Row {
  QString title;
  Factory make;
};

QWidget* buildColumn(const std::vector<Row>& rows) {
  auto* column = new EditorSurface();
  column->setColor(EditorPalette::inspectorBackground());
  auto* grid = new QGridLayout(column);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(12);
  for (int index = 0; index < 5; ++index) {
    auto* label = new ChromeLabel(stateName(kStates[index]));
    label->setFont(systemFont(11, QFont::DemiBold));
    label->setTextColor(EditorPalette::secondaryText());
    grid->addWidget(label, 0, index + 1, Qt::AlignCenter);
  }
  int line = 1;
  for (const Row& row : rows) {
    auto* title = new ChromeLabel(row.title);
    title->setFont(systemFont(11, QFont::Medium));
    grid->addWidget(title, line, 0, Qt::AlignVCenter | Qt::AlignLeft);
    for (int index = 0; index < 5; ++index) {
      // A factory may return null for a state it has no picture for; that cell stays empty and the
      // other columns keep their places.
      if (QWidget* control = row.make(kStates[index])) {
        grid->addWidget(control, line, index + 1, Qt::AlignCenter);
      }
    }
    ++line;
  }
  return column;
}

// Finishes a button that derives from SidebarChoiceButton, as applyState requires. The size is
// fixed before the state, so the hover transform is worked out on a button that already has its
// final size. Controls that do not pass through here set their states themselves.
template <typename Button>
QWidget* sized(Button* button, QSize size, State state) {
  button->setFixedSize(size);
  applyState(*button, state);
  return button;
}

std::vector<Row> controlRows() {
  std::vector<Row> rows;
  rows.push_back({"Setting (symbol)", [](State state) {
                    auto* button = new AnnotationSettingButton();
                    // In the base class this creates the control layer, which applyState looks for
                    // before it can show the enlarged hover size.
                    button->setAnimatesOnHover(true);
                    button->setImage(ControlImage::symbol("arrow.up.right", 18));
                    return sized(button, {40, 40}, state);
                  }});
  rows.push_back({"Setting (title)", [](State state) {
                    auto* button = new AnnotationSettingButton();
                    button->setText("Aa");
                    button->setImagePosition(ImagePosition::noImage);
                    button->updateAppearance();
                    return sized(button, {48, 32}, state);
                  }});
  rows.push_back({"Presentation", [](State state) {
                    auto* button =
                        new ScreenshotPresentationButton(ScreenshotPresentationMode::floating);
                    return sized(button, {132, 48}, state);
                  }});
  rows.push_back({"Presentation", [](State state) {
                    auto* button =
                        new ScreenshotPresentationButton(ScreenshotPresentationMode::framed);
                    return sized(button, {132, 48}, state);
                  }});
  rows.push_back({"Pop-up", [](State state) -> QWidget* {
                    auto* popup = new HandCursorPopUpButton();
                    popup->addItems({"Medium", "Large"});
                    popup->setFixedSize(110, 28);
                    // Only disabled and selected are handled, so the hover and pressed columns
                    // repeat the normal picture. Selected shows the second item, Large.
                    if (state == State::disabled) popup->setEnabled(false);
                    if (state == State::selected) popup->setCurrentIndex(1);
                    return popup;
                  }});
  rows.push_back({"Segmented", [](State state) -> QWidget* {
                    auto* control = new HandCursorSegmentedControl();
                    control->setSegmentCount(3);
                    control->setLabel(0, "Left");
                    control->setLabel(1, "Center");
                    control->setLabel(2, "Right");
                    // Selected moves the choice to the last segment, Right; the other columns keep
                    // Left, so the two looks can be compared.
                    control->setSelectedSegment(state == State::selected ? 2 : 0);
                    if (state == State::disabled) control->setEnabled(false);
                    control->setFixedSize(150, 26);
                    return control;
                  }});
  rows.push_back({"Switch", [](State state) -> QWidget* {
                    auto* toggle = new HandCursorSwitch();
                    toggle->setFixedSize(40, 24);
                    // Pressed is also switched on, so that column shows a switch held down in its
                    // on position rather than its off position.
                    toggle->setChecked(state == State::selected || state == State::pressed);
                    if (state == State::pressed) toggle->setDown(true);
                    if (state == State::disabled) toggle->setEnabled(false);
                    return toggle;
                  }});
  rows.push_back({"Slider", [](State state) -> QWidget* {
                    auto* slider = new HandCursorSlider();
                    slider->setRange(0, 100);
                    // With the range of 0 to 100 set just before, the selected column shows the
                    // knob at the end of the track and the others show it at 40 percent.
                    slider->setValue(state == State::selected ? 100 : 40);
                    if (state == State::disabled) slider->setEnabled(false);
                    slider->setFixedSize(120, 24);
                    return slider;
                  }});
  return rows;
}

// Builds one segmented control around the given cell. The labels decide the number of segments,
// and the control takes over the cell, so the callers make a new cell for each state.
HandCursorSegmentedControl* segments(std::unique_ptr<SegmentedCell> cell, QStringList labels,
                                     QStringList symbols, State state, QSize size) {
  auto* control = new InspectorSegmentedControl();
  control->setCell(std::move(cell));
  control->setSegmentCount(static_cast<int>(labels.size()));
  for (int index = 0; index < labels.size(); ++index) {
    control->setLabel(index, labels[index]);
    // The symbol list may be shorter than the labels or hold empty entries; such segments get no
    // image. With three labels and an empty list, 0 < 0 already fails and the list is never
    // indexed.
    if (index < symbols.size() && !symbols[index].isEmpty()) {
      control->setImage(index, ControlImage::symbol(symbols[index], 16));
    }
  }
  // Index 2 needs at least three labels, which the rows below all supply.
  control->setSelectedSegment(state == State::selected ? 2 : 0);
  if (state == State::disabled) control->setEnabled(false);
  // The pressed column is used for something else here: a control that is enabled while its middle
  // segment is not.
  if (state == State::pressed) control->setEnabledForSegment(1, false);
  control->setFixedSize(size);
  return control;
}

std::vector<Row> segmentRows() {
  std::vector<Row> rows;
  rows.push_back({"Choice cell", [](State state) -> QWidget* {
                    return segments(std::make_unique<InspectorChoiceCell>(),
                                    {"Solid", "Dash", "Dots"}, {"", "", ""}, state, {160, 26});
                  }});
  rows.push_back({"Choice + symbol", [](State state) -> QWidget* {
                    return segments(std::make_unique<InspectorChoiceCell>(),
                                    {"Left", "Mid", "Right"},
                                    {"text.alignleft", "text.aligncenter", "text.alignright"},
                                    state, {190, 26});
                  }});
  rows.push_back({"Emphasis cell", [](State state) -> QWidget* {
                    return segments(std::make_unique<AnnotationEmphasisCell>(),
                                    {"Bold", "Glow", "Plain"},
                                    {"bolt.fill", "sparkles", "textformat"}, state, {160, 44});
                  }});
  rows.push_back({"Widescreen cell", [](State state) -> QWidget* {
                    // The labels are empty but still counted, so the control gets three segments
                    // without text or symbols.
                    return segments(std::make_unique<WidescreenPositionCell>(), {"", "", ""}, {},
                                    state, {120, 30});
                  }});
  return rows;
}

std::vector<Row> actionRows() {
  std::vector<Row> rows;
  rows.push_back({"Dock tool", [](State state) {
                    auto* button = new EditorActionButton("Arrow", "arrow.up.right", 2);
                    button->setIsTool(true);
                    return sized(button, {80, 56}, state);
                  }});
  rows.push_back({"Dock (quiet)", [](State state) {
                    auto* button =
                        new EditorActionButton("Border", "square.on.circle", std::nullopt);
                    button->setIsTool(true);
                    // Differs from the tool above by the quiet flag at the same 80 by 56 size, so
                    // the two rows can be compared column by column.
                    button->setQuiet(true);
                    return sized(button, {80, 56}, state);
                  }});
  rows.push_back({"Symbol button", [](State state) {
                    auto* button =
                        new EditorActionButton("Undo", "arrow.uturn.backward", std::nullopt);
                    return sized(button, {36, 32}, state);
                  }});
  rows.push_back({"Primary", [](State state) {
                    auto* button = new EditorActionButton("Copy", "doc.on.doc", std::nullopt);
                    button->setPrimary(true);
                    return sized(button, {146, 38}, state);
                  }});
  rows.push_back({"Primary Copy + Close", [](State state) {
                    auto* button =
                        new EditorActionButton("Copy + Close", "doc.on.clipboard", std::nullopt);
                    // The same 146 by 38 as the shorter title above, so this row shows whether the
                    // longer one fits.
                    button->setPrimary(true);
                    return sized(button, {146, 38}, state);
                  }});
  rows.push_back({"Toolbar button", [](State state) {
                    auto* button = new EditorToolbarButton();
                    button->setText("Share");
                    button->setBordered(false);
                    button->setImage(ControlImage::symbol("square.and.arrow.up", 14));
                    // The base setImage picks a position by itself only for a button without a
                    // title. This one already has its text, so the position is chosen explicitly
                    // to put the symbol beside it.
                    button->setImagePosition(ImagePosition::imageLeading);
                    return sized(button, {92, 38}, state);
                  }});
  rows.push_back({"Toolbar pop-up", [](State state) -> QWidget* {
                    auto* popup = new EditorToolbarPopup();
                    popup->addItems({"PNG", "JPEG"});
                    popup->setFixedSize(96, 38);
                    if (state == State::disabled) popup->setEnabled(false);
                    if (state == State::selected) popup->setCurrentIndex(1);
                    return popup;
                  }});
  rows.push_back({"Reset", [](State state) {
                    auto* button = new EditorResetButton();
                    return sized(button, {176, 32}, state);
                  }});
  rows.push_back({"Recorder", [](State state) -> QWidget* {
                    auto* recorder = new ShortcutRecorder(CaptureShortcut::defaultArea);
                    recorder->setFixedSize(150, 34);
                    // For a recorder the selected column stands for recording, which is entered
                    // through record() and not through the checked state.
                    if (state == State::selected) recorder->record();
                    if (state == State::pressed) recorder->setDown(true);
                    // Unlike applyState, this does not replace a running pulse by a fixed size.
                    if (state == State::hover) recorder->mouseEntered();
                    if (state == State::disabled) recorder->setEnabled(false);
                    return recorder;
                  }});
  rows.push_back({"Recorder (spoken)", [](State state) -> QWidget* {
                    auto* recorder = new ShortcutRecorder(CaptureShortcut{29, 0x1B00});
                    recorder->setExpandedLabel(true);
                    // By the recorder's fitting rule the title starts at 16 × 0.875 = 14 and has
                    // 190 − 32 × 0.875 = 162 to fit in, shrinking to 9.1 at the least.
                    recorder->setScale(0.875);
                    recorder->setFixedSize(190, 32);
                    if (state == State::selected) recorder->record();
                    if (state == State::disabled) recorder->setEnabled(false);
                    return recorder;
                  }});
  return rows;
}

// Small drawn artwork: keycaps, redaction thumbnails, the brand mark.
class ArtworkView : public RedrawsOnAppearanceChange<QWidget> {
 public:
  // The painting below uses fixed coordinates, so the size must hold them all: the lowest piece,
  // the brand icon, ends at 90 + 48 = 138.
  ArtworkView() { setFixedSize(560, 150); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Has to live until the painting ends, so that the colours are taken from this widget's side
    // of the window, light or dark.
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same letter with the four combinations of the two flags.
    const KeycapBadge badges[] = {
        {"A", false, true}, {"A", true, true}, {"A", true, false}, {"A", false, false}};
    double x = 10;
    for (const KeycapBadge& badge : badges) {
      KeycapBadge::draw(painter, badge, QRectF(x, 14, 14, 14));
      // A step of 30 with badges 14 wide leaves gaps of 16; the previews below keep the same gap
      // with a step of 70 and a width of 54.
      x += 30;
    }
    x = 10;
    for (int treatment = 0; treatment < 3; ++treatment) {
      // The cast relies on the treatments being numbered 0, 1 and 2; reordering or extending that
      // enumeration changes what is shown here.
      RedactionPreview::draw(painter, static_cast<RedactionTreatment>(treatment),
                             QRectF(x, 48, 54, 24));
      x += 70;
    }
    AppBrandIcon::draw(painter, QRectF(10, 90, 48, 48));
  }
};

// Places the editor's surfaces by hand as they meet in a window. Sibling widgets stack in the
// order they are created, so the header surface, which covers the whole area, must come first to
// lie behind the others.
QWidget* surfacesPreview() {
  auto* area = new QWidget();
  area->setFixedSize(560, 240);
  auto* header = new EditorHeaderSurface(area);
  header->setGeometry(0, 0, 560, 240);
  auto* hairline = new EditorHeaderHairline(area);
  hairline->setGeometry(0, 78, 560, 1);
  auto* workspace = new QWidget(area);
  // Starts directly under the one-pixel hairline at 78 and reaches the bottom: 79 + 161 = 240.
  workspace->setGeometry(0, 79, 560, 161);
  auto* rail = new EditorSectionSurface(area);
  rail->setMaterial(EditorDarkMaterial::Surface::rail);
  rail->setColor(EditorPalette::railBackground());
  rail->setGeometry(8, 87, 92, 153);
  auto* divider = new EditorDividerSurface(area);
  divider->setWorkspaceView(workspace);
  // Begins where the rail ends (8 + 92 = 100) and ends at 400, 8 short of the inspector.
  divider->setGeometry(100, 79, 300, 161);
  auto* inspector = new EditorSectionSurface(area);
  inspector->setGeometry(408, 87, 152, 153);
  auto* card = new InspectorCard(InspectorCard::Presentation::card, 6, 10, inspector);
  card->addHeader("Card", "Detail text");
  // Relative to the inspector, the card's parent: in the area it starts at 418, 97. The width of
  // 132 leaves 10 on both sides of the inspector's 152.
  card->setGeometry(10, 10, 132, 70);
  auto* group = new EditorControlGroup(area);
  auto* first = new AnnotationSettingButton();
  first->setImage(ControlImage::symbol("arrow.uturn.backward", 14));
  first->setFixedSize(28, 26);
  auto* second = new AnnotationSettingButton();
  second->setImage(ControlImage::symbol("arrow.uturn.forward", 14));
  second->setFixedSize(28, 26);
  group->addControl(first);
  group->addControl(second);
  group->setGeometry(200, 20, 90, 38);
  return area;
}

// Builds the chosen page twice, side by side, with separate widgets for each appearance. Pages 0,
// 1 and 2 are the controls, the surfaces and the actions; any other number, a negative one
// included, shows the segment rows.
QWidget* buildPage(int page) {
  auto* page0 = new QWidget();
  auto* row = new QHBoxLayout(page0);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    auto* side = new EditorSurface();
    side->setColor(EditorPalette::headerBackground());
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    if (page == 0) {
      column->addWidget(buildColumn(controlRows()));
    } else if (page == 1) {
      column->addWidget(surfacesPreview());
      auto* dock = new EditorToolDock();
      const char* tools[][2] = {{"Text", "textformat"},
                                {"Arrow", "arrow.up.right"},
                                {"Shapes", "rectangle"},
                                {"Counter", "number.circle"}};
      for (int index = 0; index < 4; ++index) {
        dock->addButton(new EditorActionButton(tools[index][0], tools[index][1], index + 1));
      }
      // Marks Arrow, the second tool, as chosen; the loop above must have filled the dock first.
      dock->buttons()[1]->setState(true);
      auto* brand = new EditorBrandView();
      auto* strip = new QHBoxLayout();
      strip->addWidget(dock);
      strip->addWidget(brand, 0, Qt::AlignTop);
      strip->addWidget(new ArtworkView(), 1);
      column->addLayout(strip);
    } else if (page == 2) {
      column->addWidget(buildColumn(actionRows()));
    } else {
      column->addWidget(buildColumn(segmentRows()));
    }
    // Set on the side and not on the window or the application, which is what lets both
    // appearances share one window. The contents are already in place by then.
    AppearanceManager::shared().setWidgetAppearance(side, appearance);
    row->addWidget(side);
  }
  return page0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Comes before buildPage, whose controls name their symbols. The path is fixed when the program
  // is built, so the source folder must still be there when it runs.
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  QString screenshot;
  int page = 0;
  const QStringList arguments = application.arguments();
  // Stops one short of the end, so an option without a value after it is ignored. Values are not
  // skipped: `--screenshot --page 2` takes "--page" as the file name and still selects page 2.
  for (int index = 1; index + 1 < arguments.size(); ++index) {
    if (arguments[index] == "--screenshot") screenshot = arguments[index + 1];
    // Text that is not a number gives 0, the first page.
    if (arguments[index] == "--page") page = arguments[index + 1].toInt();
  }
  QWidget* window = buildPage(page);
  window->setWindowTitle("Quillmark control kit");
  window->show();
  if (!screenshot.isEmpty()) {
    // The timer can fire only once exec runs the event loop, and the 400 ms give the window time
    // to be laid out and drawn. Quitting follows the save, so the file is written before the
    // program ends.
    QTimer::singleShot(400, [window, screenshot] {
      window->grab().save(screenshot);
      QApplication::quit();
    });
  }
  return application.exec();
}
