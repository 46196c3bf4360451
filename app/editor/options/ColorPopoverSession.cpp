// The session that ties the shared colour popover to one colour button while
// it is open, and turns a chosen colour or None into that button's change.

#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ColorPaletteButton.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/Enumeration.h"
#include "app/model/RedactionColor.h"

#include <QScrollArea>

namespace quillmark {

namespace {

// The targets of a colour button's tag; any other tag is the main colour.
enum ColorTarget : int {
  // A counter palette button carries its role as its tag, so 1 and 2 here must stay equal to the
  // number and border roles. Role 0, the fill, has no entry and takes the main colour path.
  counterForeground = 1,
  counterBorder = 2,
  fillColor = 3,
  arrowBorder = 4,
  arrowGlow = 5,
  textBackdrop = 6,
  textColorOrShadowTint = 7,
  bannerBackground = 8,
  bannerTitle = 9,
  bannerIcon = 11,
  bannerBorder = 12,
  freehandShadowTint = 680,
  freehandGlow = 681,
  freehandInner = 682,
};

AnnotationShadow withTint(AnnotationShadow shadow, const Ink& tint) {
  shadow.tint = tint;
  return shadow;
}

}  // namespace

// A second click on the button that owns the open popover closes it. Otherwise the order is fixed:
// prepare the session, show the popover, mark the button, then place the focus.
void EditorToolOptionsView::colorPickerClicked(ColorPaletteButton& sender) {
  if (m_colorPopover->isShown() && m_activeColorButton == &sender) {
    m_colorPopover->performClose();
    return;
  }
  // An open option menu gives way to the popover.
  for (ToolOptionPopup* popup : descendantsOfType<ToolOptionPopup>(optionsRoot())) {
    popup->hidePopup();
  }
  // The popover is anchored to the button's rectangle, so the button is scrolled into view before
  // that rectangle is used.
  m_optionsScrollView->ensureWidgetVisible(&sender, 0, 0);
  if (!prepareColorPicker(sender)) return;
  m_colorPopover->showRelativeTo(sender, sender.rect(), PopoverEdge::below);
  // Preparing has already made this button active and installed the callbacks. If the popover did
  // not appear, all of that is undone here.
  if (!m_colorPopover->isShown()) {
    endColorPickerSession();
    return;
  }
  sender.setState(true);
  // Keyboard focus on the swatch of the current choice.
  AnnotationColorPickerViewController& picker = *m_colorPicker;
  SidebarChoiceButton* focus = nullptr;
  if (picker.selectedNone()) {
    focus = picker.swatch(-1);
  } else {
    for (SidebarChoiceButton* swatch : picker.swatches()) {
      const int tag = viewTag(*swatch);
      // The tag is checked before the cast, so a swatch whose tag is no preset value is passed
      // over. Alpha is ignored: a half transparent version of a preset still puts the focus on
      // that preset.
      if (isRawValue<AnnotationColorPreset>(tag) &&
          matches(AnnotationColorPreset(tag), picker.selectedColor(), AlphaComparison::ignored)) {
        focus = swatch;
        break;
      }
    }
  }
  // A colour that matches no preset leaves the focus unset, and the first swatch takes it.
  if (!focus && !picker.swatches().empty()) focus = picker.swatches().front();
  if (focus) focus->setFocus(Qt::PopupFocusReason);
}

// Returns false without touching the current session when the button is disabled, belongs to
// another tool or is no longer inside this view. Otherwise it ends the old session, starts a new
// one and fills the picker from the button.
bool EditorToolOptionsView::prepareColorPicker(ColorPaletteButton& button) {
  if (m_tool == Tool::redact) finishRedactionLabelEditing();
  if (!button.isEnabled() || button.ownerTool != m_tool || !contains(&button)) return false;
  endColorPickerSession();
  // The closing notice ends the session as well, so the close has to come before the new button
  // and session are stored, or it could wipe them.
  m_colorPopover->close();
  m_activeColorButton = &button;
  // A fresh identifier for each opening tells two sessions apart even when the button and the
  // selection are the same in both.
  const Uuid session = Uuid::random();
  m_colorPickerSession = session;
  const std::optional<Uuid> selection = m_displayedSelectionID;
  QPointer<EditorToolOptionsView> weakView(this);
  QPointer<ColorPaletteButton> weakButton(&button);
  // A late callback (another session, another selection) changes nothing.
  auto current = [weakView, weakButton, session, selection]() -> bool {
    return weakView && weakButton && weakView->m_activeColorButton == weakButton &&
           weakView->m_colorPickerSession == session &&
           weakView->m_displayedSelectionID == selection;
  };
  m_colorPicker->onSelect = [current, weakView, weakButton](const Ink& color) {
    if (!current()) return;
    weakView->applyPickedColor(color, *weakButton);
  };
  m_colorPicker->onSelectNone = [current, weakView, weakButton] {
    if (!current()) return;
    EditorToolOptionsView& view = *weakView;
    ColorPaletteButton& target = *weakButton;
    if (view.m_tool == Tool::redact || !target.isEnabled() || !view.contains(&target)) return;
    // None on a shape's fill is a switch, not a colour: the fill is turned off and its colour is
    // left alone. When the shape is already unfilled, no change is sent.
    if (viewTag(target) == fillColor && isShape(view.m_tool)) {
      target.setShowsNone(true);
      if (view.m_displayed.shapeFilled) view.applyStyleChange(ToolStyleChange::filled(false));
      return;
    }
    // Elsewhere None is the button's present colour with alpha 0, so opaque red (1, 0, 0, 1)
    // becomes (1, 0, 0, 0). The ordinary path then sees zero alpha and marks the button as showing
    // none.
    Ink transparent = Ink::fromColor(target.color());
    transparent.a = 0;
    view.applyPickedColor(transparent, target);
  };
  const QString label = button.accessibleName().isEmpty() ? QStringLiteral("Annotation color")
                                                          : button.accessibleName();
  // The same condition as the switch-off case in the None callback; the two must agree.
  const bool retains = viewTag(button) == fillColor && isShape(m_tool);
  if (!m_colorPopover->content()) m_colorPopover->setContent(&m_colorPicker->view());
  m_colorPicker->configure(Ink::fromColor(button.color()), label, button.showsNone(), retains,
                           m_tool == Tool::redact);
  m_colorPopover->setContentSize(QSize(344, 150));
  return true;
}

void EditorToolOptionsView::popoverWillClose() {
  endColorPickerSession();
}

// May run more than once for one session, for example before a new one and again on closing: the
// button is checked for null and the other steps only clear state.
void EditorToolOptionsView::endColorPickerSession() {
  m_colorPicker->resetAdvancedWell();
  if (m_activeColorButton) m_activeColorButton->setState(false);
  m_activeColorButton = nullptr;
  m_colorPickerSession.reset();
  m_colorPicker->onSelect = nullptr;
  m_colorPicker->onSelectNone = nullptr;
}

// Turns a colour into the style change that fits the tool and the button's tag. The same tag can
// mean different things for different tools, so the tool-specific cases come before the general
// switch.
void EditorToolOptionsView::applyPickedColor(const Ink& c, ColorPaletteButton& button) {
  if (!button.isEnabled() || button.ownerTool != m_tool || !contains(&button)) return;
  const int tag = viewTag(button);
  if (m_tool == Tool::freehand && tag == freehandInner) {
    applyStyleChange(ToolStyleChange::freehandInnerColor(c));
    return;
  }
  if (m_tool == Tool::freehand && tag == freehandGlow) {
    applyStyleChange(ToolStyleChange::freehandGlowColor(c));
    return;
  }
  if (m_tool == Tool::freehand && tag == freehandShadowTint) {
    applyStyleChange(ToolStyleChange::shadow(withTint(m_displayed.effectiveShadow(), c)));
    return;
  }
  if (m_tool == Tool::redact) {
    // Redaction drops the alpha of the picked colour. An exact match with a built-in redaction
    // colour is applied as that named value, and anything else as a custom colour.
    const Ink opaque = Ink::opaque(c.r, c.g, c.b);
    for (int raw = 0; raw < EnumerationRange<RedactionColor>::count; ++raw) {
      if (ink(RedactionColor(raw)) == opaque) {
        applyStyleChange(ToolStyleChange::redactionColor(RedactionColor(raw)));
        return;
      }
    }
    applyStyleChange(ToolStyleChange::redactionCustomColor(opaque));
    return;
  }
  button.setColor(c.color());
  // Zero alpha marks the button as none, except for a shape's fill, where none means that the fill
  // is off. The spotlight's fill follows the alpha rule.
  if (!(tag == fillColor && m_tool != Tool::spotlight)) button.setShowsNone(c.a == 0);
  // Tag 7 is the shadow tint only for the arrow; for the text tool the same number is the text
  // colour, handled further down.
  if (m_tool == Tool::arrow && tag == textColorOrShadowTint) {
    applyStyleChange(ToolStyleChange::shadow(withTint(m_displayed.effectiveShadow(), c)));
    return;
  }
  const std::optional<ToolStyleChange> change = [&]() -> std::optional<ToolStyleChange> {
    if (m_tool == Tool::highlight) return ToolStyleChange::highlightColor(c);
    if (m_tool == Tool::text) {
      switch (tag) {
        case bannerBorder:
          return ToolStyleChange::bannerBorderColor(c);
        case bannerIcon:
          return ToolStyleChange::bannerIconColor(c);
        case bannerTitle:
          return ToolStyleChange::bannerTitleColor(c);
        case textColorOrShadowTint:
          // Text and background travel in one change, so the colour that was not picked is passed
          // along from the displayed annotation.
          return ToolStyleChange::bannerColors(c, m_displayed.bannerBackgroundColor);
        case bannerBackground:
          return ToolStyleChange::bannerColors(m_displayed.bannerTextColor, c);
        default:
          break;
      }
    }
    switch (tag) {
      case textBackdrop:
        // Zero alpha removes the backdrop altogether instead of storing a transparent one.
        return ToolStyleChange::textBackdrop(c.a > 0 ? std::optional<Ink>(c) : std::nullopt);
      case arrowGlow:
        return ToolStyleChange::arrowGlowColor(c);
      case arrowBorder:
        return ToolStyleChange::arrowBorder(c);
      case fillColor:
        return ToolStyleChange::shapeFillColor(c);
      case counterBorder:
        return ToolStyleChange::counterBorder(c);
      case counterForeground:
        return ToolStyleChange::foreground(c);
      default:
        return ToolStyleChange::color(c);
    }
  }();
  // A visible colour on a border of width 0 would show nothing, so the width goes to 5 in the same
  // named change. A border already 3 wide keeps its width and takes the normal path.
  if (m_tool == Tool::arrow && tag == arrowBorder && c.a > 0 && m_displayed.arrowBorderWidth == 0) {
    applyStyleChanges({ToolStyleChange::arrowBorder(c), ToolStyleChange::arrowBorderWidth(5.0)},
                      "Change Arrow Border");
    return;
  }
  // Picking the colour the fill already has still counts while the fill is off, because it turns
  // the fill on; in other cases an unchanged value sends nothing.
  const bool turnsFillOn = tag == fillColor && !m_displayed.shapeFilled;
  if (*change == change->currentValue(m_displayed) && !turnsFillOn) return;
  if (tag == fillColor && m_tool != Tool::spotlight) {
    // The alpha rule above skips shape fills, so the none mark is cleared here, along with marking
    // the displayed shape as filled.
    m_displayed.shapeFilled = true;
    button.setShowsNone(false);
  }
  applyStyleChange(*change);
}

}  // namespace quillmark
