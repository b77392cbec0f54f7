/*
 * Gives a Registry the names by which designer data reaches the widget components: enumeration
 * values, fields through member pointers, and operations through method pointers. Everything
 * happens in one pass over the registry it is handed, with no state kept here. Enumerations and
 * the SpriteShape record are declared ahead of the types whose fields use them, and DailyCalendar
 * ahead of the type that takes it as a base.
 */
#include "platform/ui/register.h"

#include "platform/data/registry.h"
#include "platform/ui/daily_calendar.h"
#include "platform/ui/screen.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"

namespace sf {

void registerUiTypes(Registry& reg) {
  // The strings are separate from the enumerators: renaming TweenKind::move in C++ leaves the name
  // "move" here as it was, while changing the string changes the name that data has to use.
  reg.enumeration<TweenKind>("TweenKind")
      .value("move", TweenKind::move)
      .value("scale", TweenKind::scale)
      .value("fade", TweenKind::fade);
  // applyEase has one case for each of these five. A curve added here without a case there falls
  // through its switch and comes out linear.
  reg.enumeration<Ease>("Ease")
      .value("linear", Ease::linear)
      .value("inQuad", Ease::inQuad)
      .value("outQuad", Ease::outQuad)
      .value("inOutQuad", Ease::inOutQuad)
      .value("outBack", Ease::outBack);
  reg.enumeration<TextAlignment>("TextAlignment")
      .value("left", TextAlignment::left)
      .value("center", TextAlignment::center)
      .value("right", TextAlignment::right);
  reg.enumeration<SpriteShapeKind>("SpriteShapeKind")
      .value("circle", SpriteShapeKind::circle)
      .value("ring", SpriteShapeKind::ring)
      .value("rect", SpriteShapeKind::rect)
      .value("polygon", SpriteShapeKind::polygon)
      .value("line", SpriteShapeKind::line)
      .value("arc", SpriteShapeKind::arc)
      .value("text", SpriteShapeKind::text);
  reg.record<SpriteShape>("SpriteShape")
      .field("kind", &SpriteShape::kind)
      .field("color", &SpriteShape::color)
      .field("points", &SpriteShape::points)
      .field("radius", &SpriteShape::radius)
      .field("thickness", &SpriteShape::thickness)
      .field("rounding", &SpriteShape::rounding)
      .field("from", &SpriteShape::from)
      .field("to", &SpriteShape::to)
      .field("text", &SpriteShape::text)
      .field("size", &SpriteShape::size);
  reg.type<Sprite>().field("shapes", &Sprite::shapes);
  // With stretch on and a RectTransform beside it, ScreenAnchor::apply returns before it reads
  // anchor and offset, so those two then have no effect.
  reg.type<ScreenAnchor>()
      .field("anchor", &ScreenAnchor::anchor)
      .field("offset", &ScreenAnchor::offset)
      .field("scaleWithScreen", &ScreenAnchor::scaleWithScreen)
      .field("stretch", &ScreenAnchor::stretch);
  reg.type<WorldCanvas>().field("pixelsPerMetre", &WorldCanvas::pixelsPerMetre);
  reg.type<RectTransform>()
      .field("size", &RectTransform::size)
      .field("pivot", &RectTransform::pivot);
  reg.type<Text>()
      .field("text", &Text::text)
      .field("color", &Text::color)
      .field("fontSize", &Text::fontSize)
      .field("richText", &Text::richText)
      .field("raycastTarget", &Text::raycastTarget)
      .field("alignment", &Text::alignment)
      .field("outlineColor", &Text::outlineColor);
  reg.type<Image>()
      .field("sprite", &Image::sprite)
      .field("color", &Image::color)
      .field("fillAmount", &Image::fillAmount)
      .field("raycastTarget", &Image::raycastTarget);
  // A fade tween on the same object writes alpha here and leaves the colours of its Images and
  // Texts alone; without a group it writes their alpha instead.
  reg.type<PanelGroup>()
      .field("alpha", &PanelGroup::alpha)
      .field("interactable", &PanelGroup::interactable)
      .field("blocksPointer", &PanelGroup::blocksPointer)
      .field("ignoreParentGroups", &PanelGroup::ignoreParentGroups);
  reg.type<Slider>()
      .field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("value", &Slider::value)
      .field("wholeNumbers", &Slider::wholeNumbers)
      .field("interactable", &Slider::interactable)
      .field("onValueChanged", &Slider::onValueChanged)
      .field("fillColor", &Slider::fillColor)
      .field("backColor", &Slider::backColor)
      .op("setValue", &Slider::setValue);
  // Its entries are bound in code (the inventory panel's slots).
  reg.type<PointerEventTrigger>();
  // The click operation is the method PointerDispatcher::release calls when a press ends on the
  // widget it began on without becoming a drag.
  reg.type<Button>()
      .field("onClick", &Button::onClick)
      .field("interactable", &Button::interactable)
      .op("click", &Button::click);
  // from and to are vectors for every kind; a fade reads only x, so from 1,0,0 to 0,0,0 fades out.
  // The member names are repeated in ObjectTween::describe, so renaming one touches both lists.
  reg.type<ObjectTween>()
      .field("kind", &ObjectTween::kind)
      .field("from", &ObjectTween::from)
      .field("to", &ObjectTween::to)
      .field("duration", &ObjectTween::duration)
      .field("delay", &ObjectTween::delay)
      .field("ease", &ObjectTween::ease)
      .field("playOnActivation", &ObjectTween::playOnActivation)
      .field("onComplete", &ObjectTween::onComplete)
      .op("play", &ObjectTween::play)
      .op("stop", &ObjectTween::stop);
  reg.type<CalendarCard>()
      .field("dayLabel", &CalendarCard::dayLabel)
      .field("amountLabel", &CalendarCard::amountLabel)
      .field("picture", &CalendarCard::picture)
      .field("secondPicture", &CalendarCard::secondPicture)
      .field("claimedMark", &CalendarCard::claimedMark)
      .field("todayMark", &CalendarCard::todayMark)
      .field("showRewardNames", &CalendarCard::showRewardNames)
      .state("day", &CalendarCard::day);
  // A game's own calendar type takes these with base<DailyCalendar>() and adds its "rewards".
  reg.type<DailyCalendar>()
      .field("cardTemplate", &DailyCalendar::cardTemplate)
      .field("cardParent", &DailyCalendar::cardParent)
      .field("firstCardAt", &DailyCalendar::firstCardAt)
      .field("cardStep", &DailyCalendar::cardStep)
      .field("cardsPerRow", &DailyCalendar::cardsPerRow)
      .field("rowStep", &DailyCalendar::rowStep)
      .field("claimButton", &DailyCalendar::claimButton)
      .field("countdownLabel", &DailyCalendar::countdownLabel)
      .field("countdownFormat", &DailyCalendar::countdownFormat)
      .field("readyText", &DailyCalendar::readyText)
      .field("prefsKey", &DailyCalendar::prefsKey)
      .op("claim", &DailyCalendar::claim);
  reg.record<CalendarReward>("CalendarReward")
      .field("unit", &CalendarReward::unit)
      .field("reward", &CalendarReward::reward)
      .field("sprite", &CalendarReward::sprite);
  // Only rewards is named here; the card layout, the labels and the claim operation come with the
  // base.
  reg.type<SimpleDailyCalendar>().base<DailyCalendar>().field("rewards", &SimpleDailyCalendar::rewards);
}

}  // namespace sf
