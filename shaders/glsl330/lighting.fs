#version 330

// One light, directional (type 0: position is the direction it shines from) or
// point (type 1), with Lambert diffuse, Blinn-Phong highlights and an ambient floor.

in vec3 fragPosition;
in vec2 fragTexCoord;
in vec4 fragColor;
in vec3 fragNormal;

uniform sampler2D texture0;
uniform vec4 colDiffuse;

struct Light {
    int type;
    vec3 position;
    vec4 color;
};

uniform Light inlight;
uniform vec4 ambient;
uniform vec3 viewPos;

out vec4 finalColor;

void main()
{
    vec4 texel = texture(texture0, fragTexCoord);
    vec3 normal = normalize(fragNormal);
    vec3 toView = normalize(viewPos - fragPosition);

    vec3 toLight;
    float attenuation = 1.0;
    if (inlight.type == 0)
    {
        toLight = normalize(inlight.position);
    }
    else
    {
        vec3 offset = inlight.position - fragPosition;
        float distance = length(offset);
        toLight = offset/max(distance, 0.0001);
        attenuation = 1.0/(1.0 + 0.09*distance + 0.032*distance*distance);
    }

    float diffuse = max(dot(normal, toLight), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0)
    {
        vec3 halfway = normalize(toLight + toView);
        specular = pow(max(dot(normal, halfway), 0.0), 32.0);
    }

    vec3 base = texel.rgb*colDiffuse.rgb*fragColor.rgb;
    vec3 lit = base*(ambient.rgb + inlight.color.rgb*diffuse*attenuation) + inlight.color.rgb*specular*attenuation*0.5;
    finalColor = vec4(pow(lit, vec3(1.0/2.2)), texel.a*colDiffuse.a*fragColor.a);
}
