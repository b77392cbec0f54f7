/*
 * Works out from its pages whether a tab is chosen, then matches its image colour and its mark to
 * that.
 */
#include "platform/ui/tab_mark.h"

#include "platform/data/registry.h"

namespace sf {

SF_REGISTER_TYPE(TabMark);

void TabMark::describe(TypeBuilder<TabMark>& t) {
  t.fields(SF_MEMBERS(pages, mark, chosenColor, otherColor)).state(SF_MEMBERS(chosen));
}

void TabMark::update() {
  chosen = false;
  // A null page counts as inactive, so an empty list leaves the tab unchosen.
  for (const SceneObject* page : pages) chosen = chosen || (page && page->activeInHierarchy());
  if (Image* image = object().get<Image>()) image->color = chosen ? chosenColor : otherColor;
  if (SceneObject* m = mark; m && m->activeSelf() != chosen) m->setActive(chosen);
}

}  // namespace sf
