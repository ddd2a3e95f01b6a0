#pragma once

#include <QPointF>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "../control_table.h"
#include "../picture/picture.h"

namespace post {

// What one picture box (or one cell of the picture area) shows, as a post file keeps it: the built-in artwork by
// name, or the chosen file's bytes as they were chosen; neither is an empty box.
struct PostPicture {
    Asset artwork = Asset::None;
    std::shared_ptr<const picture::PictureBytes> bytes;  // null unless artwork is None and the box has a picture
    DisplayMode mode = DisplayMode::Stretch;
    QPointF crop{0.5, 0.5};

    bool operator==(const PostPicture& other) const;
};

// A whole post, as far as the user made it: the window's texts and the pictures the user can change. Pure data:
// no widget, so it is written, read and fuzzed without a display.
struct PostDocument {
    // Every edit box's and label's text (the status clock's and the post's time label included), by control name.
    std::map<QString, QString> texts;
    // The picture boxes the user can change, by control name, the picture area excepted.
    std::map<QString, PostPicture> pictures;
    // The picture area's pictures in their order, one to nine; empty for an area left empty.
    std::vector<PostPicture> mainPictures;

    bool operator==(const PostDocument& other) const;
};

}  // namespace post
