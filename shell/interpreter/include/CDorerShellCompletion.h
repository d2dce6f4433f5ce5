// What Tab offers at the terminal: the keywords of the command table; after a keyword that
// takes an item, the names of the items of its kind; after "=" in setc and check, the value
// names of the coding function named before it.
#pragma once

#include <string>

#include "DorerDataNode.h"
#include "hu/line_editor.h"

class CDorerShellCompletion : public hu::LineCompletionProvider {
public:
    // Builds the data dictionary on the calling thread if it is not built yet; complete()
    // then only reads it, on the reading thread.
    CDorerShellCompletion();

    hu::LineCompletion complete(const std::string& beforeCursor) const override;

private:
    DorerDataNodeRef mRoot;
};
