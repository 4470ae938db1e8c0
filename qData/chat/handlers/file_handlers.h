#pragma once

#include "qdata/chat/files.h"
#include "qdata/chat/media.h"
#include "storage/runner/sink.h"

// The sinks of the posted reads of files, link previews and GIFs.
namespace qoro_data {

// Delivers a web file only when the read has met all of its attachments.
Ref<SQLOperationSink> MakeOutdatedFileHandler(IOutdatedFileDataCallBack* callback);
Ref<SQLOperationSink> MakeShareFileHandler(const Text& tag, const Text& prefix,
                                           IShareFileDataCallBack* callback);
Ref<SQLOperationSink> MakeLinkPreviewHandler(ILinkPreviewDataCallBack* callback);
Ref<SQLOperationSink> MakeGiphyInfoHandler(IGiphyInfoDataCallBack* callback);

}  // namespace qoro_data
