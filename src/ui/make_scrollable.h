#pragma once

class QLayout;
class QScrollArea;

namespace kelo {

// A frameless, transparent scroll area that shows `layout` in a plain
// widget named "w"; the area takes ownership of both.
QScrollArea* make_scrollable(QLayout* layout);

} // namespace kelo
