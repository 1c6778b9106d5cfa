// The search through a chain of message maps.
#include "ui/message_map.h"

// Ends each chain; the search starts at the object's most derived map, so a derived entry hides
// its base's.
const MessageMap CCmdTarget::messageMap = {nullptr, nullptr, 0};

const MessageMapEntry *CCmdTarget::FindEntry(UINT message, WPARAM wParam) const {
  const UINT code = HIWORD(wParam), id = LOWORD(wParam);
  for (const MessageMap *map = GetMessageMap(); map; map = map->base) {
    for (size_t i = 0; i < map->count; ++i) {
      const MessageMapEntry &entry = map->entries[i];
      if (entry.message != message) continue;
      // Outside WM_COMMAND the message number alone decides.
      if (message != WM_COMMAND || (entry.code == code && entry.id == id)) return &entry;
    }
  }
  return nullptr;
}
