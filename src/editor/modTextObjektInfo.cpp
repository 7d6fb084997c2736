#include "editor/modTextObjektInfo.h"

#include "platform/TextField.h"

namespace modTextObjektInfo {

int GetLineInfo(const platform::TextField &field, int kind)
{
    const int start = field.selStart();
    switch (kind) {
    case CaretLine:
        return field.lineFromChar(start) + 1;
    case CaretLineLength: {
        const int length = field.selLength();
        if (length == 0)
            return field.lineLength(start);
        const int end = start + length;
        const int firstLineStart = field.lineIndex(field.lineFromChar(start));
        const int lastLineEnd = field.lineIndex(field.lineFromChar(end)) + field.lineLength(end);
        return (start - firstLineStart) + (lastLineEnd - end);
    }
    default:
        return 0;
    }
}

} // namespace modTextObjektInfo
