#include "xls/BiffStream.h"

namespace xls {

bool TBIFFStream::ReadRecord() {
    uint16_t type = 0, length = 0;
    if (!StreamReadWord(stream_, type)) return false;
    record_.RecType = type;
    if (!StreamReadWord(stream_, length)) return false;
    record_.Data.SetSize(length);
    record_.Data.SetPosition(0);
    if (length == 0) return true;
    return stream_.Read(record_.Data.Memory(), length) == length;
}

}  // namespace xls
