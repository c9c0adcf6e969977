-- wrk script: brick-submit2 with a new brick uuid per request.
-- Set ROOM (room-service name, e.g. v0.2-123456) and USERID in the environment.
local room = os.getenv("ROOM")
local user = os.getenv("USERID")
local counter = 0
-- A global, so that the value setup() gives each thread is the one its requests read.
thread_id = 0

function setup(thread)
  thread:set("thread_id", thread_id)
  thread_id = thread_id + 1
end

function request()
  counter = counter + 1
  local uuid = string.format("%08x-0000-4000-8000-%012x", thread_id, counter)
  local body = "posx=0.1&posy=0.2&posz=-3.5&rotx=0&roty=0.7071068&rotz=0&rotw=0.7071068" ..
    "&type=4x2&matId=0&color=-16776961&room=" .. room .. "&brickid=" .. uuid ..
    "&userid=" .. user .. "&headClientId=-1&timestamp=" .. counter
  return wrk.format("POST", "/brick-submit2",
    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function done(summary, latency, requests)
  io.write(string.format("requests %d, errors %d, p50 %.2f ms, p99 %.2f ms\n",
    summary.requests, summary.errors.status + summary.errors.connect + summary.errors.read +
    summary.errors.write + summary.errors.timeout,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
