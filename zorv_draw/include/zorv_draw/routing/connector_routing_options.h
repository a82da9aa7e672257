#pragma once
// The parameters of connector routing. One default set exists and routing always uses it.
namespace zorv::draw {

enum class ConnectorRoutingMode { advancedOrthogonal };
enum class ConnectorRouteQuality { fast, high };

struct ConnectorRoutingOptions {
    ConnectorRoutingMode mode = ConnectorRoutingMode::advancedOrthogonal;
    // Clearance kept around bound shapes and obstacles.
    double obstaclePadding = 16.0;
    // Not read by routing.
    double portSpacing = 18.0;
    // Obstacles are looked for this far around the two end points.
    double searchMargin = 320.0;
    int maxObstacles = 64;
    int maxLanesPerAxis = 32;
    double bendPenalty = 24.0;
    double blockedPenalty = 100000.0;
    double touchPenalty = 8.0;
    // Not read by routing.
    double crossingPenalty = 8.0;
    // Weight of the distance from the previous route.
    double stabilityPenalty = 18.0;
    // Not read by routing.
    ConnectorRouteQuality dragQuality = ConnectorRouteQuality::fast;
    ConnectorRouteQuality commitQuality = ConnectorRouteQuality::high;
};

} // namespace zorv::draw
