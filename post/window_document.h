#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "post_file/post_document.h"

namespace post {

class PostWindow;

// The post the tool starts with: the table's texts, the built-in artwork and the default fits.
PostDocument SamplePost();

// The post as the window shows it: every edit box's and label's text, and what each picture box the user can
// change shows (built-in artwork by name, any other picture by its bytes).
PostDocument CapturePost(const PostWindow& window);

// One picture of a post, decoded for the box that is to show it and ready to go in.
struct ReadyPicture {
    PostPicture picture;
    std::shared_ptr<const picture::PictureBytes> bytes;  // the artwork's or the file's; null for an empty box
    picture::DecodeResult decoded;
};

// The picture area, which shows the post's main pictures: what it shows, and a change to what it shows that
// cannot fail, its pictures already decoded by DecodePictureArea.
std::vector<PostPicture> CapturePictureArea(const PostWindow& window);
// Decodes each of the area's pictures for the place it takes there; the first to fail says so in `failure`.
std::vector<ReadyPicture> DecodePictureArea(const PostWindow& window, const std::vector<PostPicture>& pictures,
                                            QString& failure);
void ApplyPictureArea(PostWindow& window, std::vector<ReadyPicture> pictures);

// Shows the post in the window as one change: every picture is decoded first (side by side), and when one fails
// the window stays as it was and the result says which picture and why; empty when the post is shown. Texts and
// pictures the document lacks are the sample post's. The picture boxes' histories start afresh, as for a new
// document.
QString ApplyPost(PostWindow& window, const PostDocument& document);

}  // namespace post
