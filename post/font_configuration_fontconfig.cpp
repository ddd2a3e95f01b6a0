#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <QtDebug>
#include <future>

namespace post {
namespace {

std::shared_future<void> reading;

}  // namespace

FontConfiguration::FontConfiguration()
{
    // Parsing the configuration files and mapping their caches is most of what fontconfig's start costs.
    reading = std::async(std::launch::async, [] {
                  if (!FcInit())
                      qWarning("reading the font configuration failed: Qt will try again with the first face");
              }).share();
}

FontConfiguration::~FontConfiguration()
{
    reading.wait();
    reading = {};
}

void FontConfiguration::AwaitRead()
{
    const std::shared_future<void> pending = reading;
    if (pending.valid())
        pending.wait();
}

bool FontConfiguration::FacesLoadOnAnyThread()
{
    return true;
}

bool FontConfiguration::ColourEmojiFaceUsable()
{
    return true;
}

void AddShippedFaces() {}

}  // namespace post
