-- wrk script: active players, one connection each, one brick a second (a random pause of
-- 0.5 to 1.5 s between requests, so that the connections do not beat in step), spread over
-- ROOMS rooms whose codes are FIRST_CODE, FIRST_CODE + 1, ...; one request in JOIN_EVERY is
-- instead the room download of a player joining. RUN keeps brick uuids apart between runs.
local rooms = tonumber(os.getenv("ROOMS"))
local firstCode = tonumber(os.getenv("FIRST_CODE"))
local joinEvery = tonumber(os.getenv("JOIN_EVERY") or "120")
local run = tonumber(os.getenv("RUN") or "0")
local user = "0123456789abcdef0123456789abcdef"
local counter = 0
thread_id = 0

function setup(thread)
  thread:set("thread_id", thread_id)
  thread_id = thread_id + 1
end

function init(args)
  math.randomseed(thread_id * 7919 + run)
end

function delay()
  return math.random(500, 1500)
end

function request()
  counter = counter + 1
  local room = "v0.2-" .. tostring(firstCode + (counter + thread_id) % rooms)
  if math.random(joinEvery) == 1 then
    return wrk.format("GET", "/fetch-bricks?room=" .. room .. "&userid=" .. user,
      {["Accept-Encoding"] = "gzip"})
  end
  local uuid = string.format("%04x%04x-0000-4000-8000-%012x", run % 65536, thread_id, counter)
  local body = "posx=0.1&posy=0.2&posz=-3.5&rotx=0&roty=0.7071068&rotz=0&rotw=0.7071068" ..
    "&type=4x2&matId=0&color=-16776961&room=" .. room .. "&brickid=" .. uuid ..
    "&userid=" .. user .. "&headClientId=-1&timestamp=" .. counter
  return wrk.format("POST", "/brick-submit2",
    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function done(summary, latency, requests)
  io.write(string.format("result requests=%d errors=%d p50=%.2f p99=%.2f seconds=%.1f\n",
    summary.requests, summary.errors.status + summary.errors.connect + summary.errors.read +
    summary.errors.write + summary.errors.timeout,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, summary.duration / 1e6))
end
