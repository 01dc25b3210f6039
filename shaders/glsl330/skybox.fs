#version 330

// Looks the sky up along the direction from the cube's centre.

in vec3 fragDirection;

uniform samplerCube environmentMap;
uniform vec4 colDiffuse;
uniform int doGamma;    // 1: the map holds linear (high range) colours to tone-map and gamma-encode
uniform int vflipped;   // 1: the map was stored upside down

out vec4 finalColor;

void main()
{
    vec3 direction = normalize(fragDirection);
    if (vflipped == 1) direction.y = -direction.y;
    vec3 color = texture(environmentMap, direction).rgb;
    if (doGamma == 1)
    {
        color = color/(color + vec3(1.0));
        color = pow(color, vec3(1.0/2.2));
    }
    finalColor = vec4(color, 1.0)*colDiffuse;
}
