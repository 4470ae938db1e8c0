#include "phone/tables/voice_mail_table.h"

#include <sstream>

#include "storage/text_util.h"

namespace qoro_data {

Text AttachmentListAccess::Get(const qSipVoiceMailItemData& voiceMail) {
  return Join(voiceMail.attachment_ids, ";");
}

void AttachmentListAccess::Read(const Row& row, int column, qSipVoiceMailItemData& voiceMail) {
  voiceMail.attachment_ids.clear();
  std::istringstream list(row.Get<std::string>(column));
  for (std::string id; std::getline(list, id, ';');) voiceMail.attachment_ids.emplace_back(id);
}

Schema CSipCallVoiceMailTable::Layout() const { return {.create = CreateFromColumns()}; }

}  // namespace qoro_data
