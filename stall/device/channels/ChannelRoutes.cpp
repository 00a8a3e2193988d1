/*
 * Looks up routes by linear search in the constant tables; the pointers returned refer to static
 * rows, so callers never free them.
 */
#include "stall/device/channels/ChannelRoutes.h"

const ChannelRoute* FindChannelRoute(const std::string& channel, RouteDirection direction, const std::string& verb,
                                     const std::string& resource, const std::string& messageType)
{
    for (const ChannelRoute& route : channel_routes::kRoutes) {
        // The direction test must come before the type comparison: rows towards the store may have
        // a null messageType, which must not be compared with a std::string.
        if (channel == route.channel && direction == route.direction && verb == route.verb &&
            resource == route.resource && (direction == RouteDirection::ToStore || messageType == route.messageType)) {
            return &route;
        }
    }
    return nullptr;
}

const channel_routes::ForwardingRoute* FindForwardingRoute(const std::string& channel)
{
    for (const channel_routes::ForwardingRoute& route : channel_routes::kForwardingRoutes) {
        if (channel == route.channel) {
            return &route;
        }
    }
    return nullptr;
}
