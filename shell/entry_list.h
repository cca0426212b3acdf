// The entry list: paging, selection and the scroll thumb.
#pragma once

namespace lumiroad {

struct Launcher;

void ListPageUp(Launcher& l);
void ListPageDown(Launcher& l);

}  // namespace lumiroad
